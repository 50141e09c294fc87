-- Run by ardour7-lua (Ardour's windowless session tool) for ArdourHostTests.
-- Makes a session with one stereo track whose inserts are the effect plug-ins
-- named in VQ_CHAIN, with every parameter set, saves and closes it, and then puts
-- the test's input on the track as a region in the saved session file.
--
-- Environment:
--   VQ_SESSION_DIR  the session folder (made here); the session has its name
--   VQ_RATE         sample rate of the session and of the input
--   VQ_FRAMES       length of the input in samples
--   VQ_CHAIN        "Name=v0,v1,...;Name=v0,..." the plug-ins in order, each with
--                   the values of all its parameters by index
--   VQ_INPUTS       "left.wav;right.wav": the input's two mono files, by name,
--                   which the test writes into interchange/<name>/audiofiles/
--
-- Prints "plugin: <name>" for each of the module's plug-ins that Ardour's plug-in
-- manager lists, and "session saved" at the end.
--
-- Everything around the plug-ins is left at unity, so that the track's sound is
-- the plug-ins' sound alone:
-- - the plug-ins are the first inserts, before the fader; trim and fader stay at
--   0 dB, where Ardour applies no gain at all;
-- - the panners of the track and of the master bus are bypassed: a 2-in/2-out
--   panner is a stereo balance or width law that may scale a channel, bypassed it
--   passes channel 1 to output 1 and channel 2 to output 2;
-- - the region has no fade in or out (Ardour gives a new region a 64-sample fade
--   at each end), no gain envelope and a scale of 1;
-- - the plug-ins report no latency and the dummy backend none either, so nothing
--   is delayed for compensation: sample 0 of the export is sample 0 of the input.

local sessionDir = assert (os.getenv ("VQ_SESSION_DIR"))
local rate = assert (tonumber (os.getenv ("VQ_RATE")))
local frames = assert (tonumber (os.getenv ("VQ_FRAMES")))
local chain = assert (os.getenv ("VQ_CHAIN"))
local left, right = assert (os.getenv ("VQ_INPUTS")):match ("^([^;]+);([^;]+)$")
assert (left and right, "VQ_INPUTS must name two files")
local name = sessionDir:match ("([^/]+)/*$")

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "no dummy backend")
backend:set_sample_rate (rate)

local session = create_session (sessionDir, name, rate)
assert (session, "the session could not be made")

for plugin in ARDOUR.LuaAPI.list_plugins ():iter () do
	if plugin.type == ARDOUR.PluginType.VST3 and plugin.creator == "QUOREL" then
		print ("plugin: " .. plugin.name)
	end
end

-- One stereo track with strict I/O: two channels in, through every insert, out.
local tracks = session:new_audio_track (2, 2, nil, 1, "Effects", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
assert (tracks:size () == 1, "the track could not be made")
local track = tracks:front ()
track:set_strict_io (true)

local position = 0
for entry in chain:gmatch ("[^;]+") do
	local pluginName, values = entry:match ("^([^=]+)=(.*)$")
	local plugin = ARDOUR.LuaAPI.new_plugin (session, pluginName, ARDOUR.PluginType.VST3, "")
	assert (not plugin:isnil (), "Ardour has no VST3 plug-in " .. pluginName)
	assert (track:add_processor_by_index (plugin, position, nil, true) == 0, "cannot insert " .. pluginName)
	position = position + 1

	-- The plug-ins' plain values are their normalised values, so Ardour's
	-- controls take the values as they are.
	local index = 0
	for value in values:gmatch ("[^,]+") do
		assert (ARDOUR.LuaAPI.set_processor_param (plugin, index, tonumber (value)),
		        pluginName .. ": parameter " .. index .. " refused " .. value)
		index = index + 1
	end
	print ("inserted: " .. pluginName .. " with " .. index .. " values")
end

-- The track's outputs feed the master bus. Ardour connects a new track from a
-- thread of its own, which may not have done so before the session is saved,
-- so the connections are made here.
local outputs = track:output ()
local masterInputs = session:master_out ():input ()
for i = 0, 1 do
	local port = outputs:audio (i)
	local target = masterInputs:audio (i):name ()
	if not port:connected_to (target) then
		port:connect (target)
	end
	assert (port:connected_to (target), port:name () .. " does not feed " .. target)
end

track:panner_shell ():set_bypassed (true)
session:master_out ():panner_shell ():set_bypassed (true)

local playlistId = track:playlist ():to_stateful ():id ():to_s ()
session:save_state ("", false, false, false, false, false)
close_session ()

-- Ardour 7.3's Lua has no import without the editor, so the region is written
-- into the saved session the way an import leaves it: one source per channel
-- (mono files in interchange/<name>/audiofiles/), one whole-file region, and a
-- copy of it at position 0 on the track's playlist. Times are superclock ticks
-- (282240000 a second).
local superclockRate = 282240000
local length = frames * (superclockRate // rate)
assert (superclockRate % rate == 0, "the sample rate does not divide the superclock rate")

local regionAttributes = 'muted="0" opaque="1" locked="0" video-locked="0" automatic="0" import="1" external="0"'
	.. ' sync-marked="0" left-of-split="0" right-of-split="0" hidden="0" position-locked="0" valid-transients="0"'
	.. ' start="a0" length="a' .. length .. '@a0" sync-position="a0" ancestral-start="a0" ancestral-length="a0@a0"'
	.. ' stretch="1" shift="1" layering-index="0" tags="" contents="0"'
	.. ' envelope-active="0" default-fade-in="0" default-fade-out="0" fade-in-active="0" fade-out-active="0"'
	.. ' scale-amplitude="1" type="audio" first-edit="nothing"'
	.. ' source-0="900001" source-1="900002" master-source-0="900001" master-source-1="900002" channels="2"'

local sources = '<Sources>\n'
	.. '    <Source name="' .. left .. '" type="audio" flags="" id="900001" captured-for="" channel="0" origin="" gain="1"/>\n'
	.. '    <Source name="' .. right .. '" type="audio" flags="" id="900002" captured-for="" channel="0" origin="" gain="1"/>\n'
	.. '  </Sources>'
local regions = '<Regions>\n    <Region name="input" whole-file="1" id="900003" ' .. regionAttributes .. '/>\n  </Regions>'
local onPlaylist = '<Region name="input.1" whole-file="0" id="900004" ' .. regionAttributes .. '/>'

local sessionFile = sessionDir .. "/" .. name .. ".ardour"
local file = assert (io.open (sessionFile, "r"))
local text = file:read ("a")
file:close ()

local count
text, count = text:gsub ("<Sources/>", function () return sources end, 1)
assert (count == 1, "no empty <Sources/> in the session file")
text, count = text:gsub ("<Regions/>", function () return regions end, 1)
assert (count == 1, "no empty <Regions/> in the session file")
text, count = text:gsub ('(<Playlist id="' .. playlistId .. '"[^\n]-)/>',
                         function (opening) return opening .. '>\n      ' .. onPlaylist .. '\n    </Playlist>' end, 1)
assert (count == 1, "no empty playlist " .. playlistId .. " in the session file")

file = assert (io.open (sessionFile, "w"))
file:write (text)
file:close ()
print ("session saved")
