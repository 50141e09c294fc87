-- Run by ardour7-lua for ArdourHostTests, after make-session.lua: opens the
-- session with the dummy backend and exports the master bus over the input's
-- length with the preset VQ_PRESET (float WAV, no dither, no normalising, the
-- session's rate) into VQ_EXPORT_DIR. Ardour runs the track, its region and
-- its plug-ins through its own process graph, as it does for a user's export.
--
-- Environment: VQ_SESSION_DIR, VQ_RATE, VQ_FRAMES as for make-session.lua;
-- VQ_PRESET, the export preset's id; VQ_EXPORT_DIR, the folder for the file.
-- Prints "exported" at the end.

local sessionDir = assert (os.getenv ("VQ_SESSION_DIR"))
local rate = assert (tonumber (os.getenv ("VQ_RATE")))
local frames = assert (tonumber (os.getenv ("VQ_FRAMES")))
local preset = assert (os.getenv ("VQ_PRESET"))
local exportDir = assert (os.getenv ("VQ_EXPORT_DIR"))
local name = sessionDir:match ("([^/]+)/*$")

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "no dummy backend")
backend:set_sample_rate (rate)

local session = load_session (sessionDir, name)
assert (session, "the session could not be opened")

local regions = 0
for route in session:get_tracks ():iter () do
	regions = regions + route:to_track ():playlist ():region_list ():size ()
end
assert (regions == 1, "the session holds " .. regions .. " regions, not 1")

local export = session:simple_export ()
assert (export:set_preset (preset), "no export preset " .. preset)
export:set_folder (exportDir)
export:set_name ("host")
export:set_range (0, frames)
assert (export:check_outputs (), "the master bus has no outputs to export")
assert (export:run_export (), "the export failed")

close_session ()
print ("exported")
