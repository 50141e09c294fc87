# The program's folders are layers: each compiles into a static library of its own,
# vorniq_<folder>, that links only the folders it may use. A source that includes a
# header of a folder its library does not link fails the build (CheckLayerIncludes).
#
#   vorniq_layer(<folder> SOURCES <files>... [USES <folders>...] [LINKS <targets>...] [NO_JUCE])
#
# USES names the layer folders whose headers the folder may include (and so links);
# LINKS adds other libraries. Every layer but a NO_JUCE one links vorniq_juce.
#
#   vorniq_layer_user(<folder> USES <folders>...)
#
# enrols a folder that is no library (a program's sources) in the include check.

set_property(GLOBAL PROPERTY VORNIQ_LAYERS "")

function(vorniq_layer folder)
    cmake_parse_arguments(LAYER "NO_JUCE" "" "SOURCES;USES;LINKS" ${ARGN})
    set(target vorniq_${folder})
    add_library(${target} STATIC ${LAYER_SOURCES})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})

    set(used_targets "")
    foreach(used IN LISTS LAYER_USES)
        list(APPEND used_targets vorniq_${used})
    endforeach()
    if(NOT LAYER_NO_JUCE)
        list(APPEND used_targets vorniq_juce)
    endif()
    target_link_libraries(${target} PUBLIC ${used_targets} ${LAYER_LINKS} PRIVATE vorniq_warnings)
    add_dependencies(${target} vorniq_layer_check)

    set_property(GLOBAL APPEND PROPERTY VORNIQ_LAYERS ${folder})
    set_property(GLOBAL PROPERTY VORNIQ_LAYER_USES_${folder} "${LAYER_USES}")
endfunction()

function(vorniq_layer_user folder)
    cmake_parse_arguments(LAYER "" "" "USES" ${ARGN})
    set_property(GLOBAL APPEND PROPERTY VORNIQ_LAYER_USERS ${folder})
    set_property(GLOBAL PROPERTY VORNIQ_LAYER_USES_${folder} "${LAYER_USES}")
endfunction()

# The folders a folder may include: itself and everything it links, directly or
# through the layers it uses.
function(vorniq_layer_reach folder out)
    set(reach ${folder})
    set(pending ${folder})
    while(pending)
        list(POP_FRONT pending current)
        get_property(uses GLOBAL PROPERTY VORNIQ_LAYER_USES_${current})
        foreach(used IN LISTS uses)
            if(NOT used IN_LIST reach)
                list(APPEND reach ${used})
                list(APPEND pending ${used})
            endif()
        endforeach()
    endwhile()
    set(${out} ${reach} PARENT_SCOPE)
endfunction()

# Writes the map of what each folder may include, once every folder is known. The
# check runs before any layer compiles, on every build (it reads the sources only).
function(vorniq_write_layer_map)
    get_property(layers GLOBAL PROPERTY VORNIQ_LAYERS)
    get_property(users GLOBAL PROPERTY VORNIQ_LAYER_USERS)
    set(map "")
    foreach(folder IN LISTS layers users)
        vorniq_layer_reach(${folder} reach)
        list(JOIN reach " " reach_text)
        string(APPEND map "${folder}: ${reach_text}\n")
    endforeach()
    file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/layer-map.txt" CONTENT "${map}")
endfunction()

add_custom_target(vorniq_layer_check
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DLAYER_MAP=${CMAKE_BINARY_DIR}/layer-map.txt
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake
    COMMENT "Checking that every folder includes only the folders it links"
    VERBATIM)
