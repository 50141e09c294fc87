cmake_minimum_required(VERSION 3.22)

# Fails when a folder's sources include a header of a layer folder that the folder
# does not link. Run as a script:
#   cmake -DSOURCE_DIR=<tree> -DLAYER_MAP=<layer-map.txt> -P CheckLayerIncludes.cmake
# Each line of the map is "<folder>: <folders it may include>".

file(STRINGS "${LAYER_MAP}" lines)
set(folders "")
foreach(line IN LISTS lines)
    string(REGEX MATCH "^([A-Za-z0-9_]+): (.*)$" matched "${line}")
    if(matched)
        list(APPEND folders ${CMAKE_MATCH_1})
        string(REPLACE " " ";" reach_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    endif()
endforeach()

set(faults "")
foreach(folder IN LISTS folders)
    file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_]+/")
        foreach(include IN LISTS includes)
            string(REGEX MATCH "\"([A-Za-z0-9_]+)/[^\"]*\"" header "${include}")
            set(included ${CMAKE_MATCH_1})
            if(included IN_LIST folders AND NOT included IN_LIST reach_${folder})
                file(RELATIVE_PATH where "${SOURCE_DIR}" "${source}")
                list(REMOVE_ITEM reach_${folder} ${folder})
                list(JOIN reach_${folder} ", " allowed)
                if(allowed STREQUAL "")
                    set(allowed "no other folder")
                endif()
                string(APPEND faults "  ${where} includes ${header}, but ${folder}/ does not link ${included}/ (it may use: ${allowed})\n")
                list(APPEND reach_${folder} ${folder})
            endif()
        endforeach()
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "A folder includes a folder it does not link:\n${faults}"
                        "Either link the folder in the including folder's CMakeLists.txt (if the layers allow it) "
                        "or move the code to the layer where it belongs (see ARCHITECTURE.md).")
endif()
