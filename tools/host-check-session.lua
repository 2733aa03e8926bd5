-- Run by tools/host-check inside ardour's headless Lua session host: a
-- session on the dummy audio back end, one audio track with the plug-in
-- inserted, a parameter set and read back, one second of transport. Prints
-- "host session: ok" at the end when every step worked.
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = create_session (os.getenv ("RK_SESSION_DIR"), "rumble-kiln-check", 48000)
assert (s, "cannot create a session")
local tracks = s:new_audio_track (1, 2, nil, 1, "bass", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front ()
local p = ARDOUR.LuaAPI.new_plugin (s, "Rumble Kiln", ARDOUR.PluginType.VST3, "")
assert (not p:isnil (), "the host does not know the plug-in")
assert (track:add_processor_by_index (p, 0, nil, true) == 0, "cannot insert the plug-in")
local insert = p:to_insert ()
local ins, outs = insert:input_streams ():n_audio (), insert:output_streams ():n_audio ()
local params = insert:plugin (0):parameter_count ()
print ("host session: inserted " .. p:name () .. ", " .. ins .. " in, " .. outs .. " out, " .. params .. " parameters")
assert (outs == 2, "expected a stereo output")
assert (params == 196, "expected 196 parameters")
ARDOUR.LuaAPI.set_processor_param (p, 56, 0.5)
local level = ARDOUR.LuaAPI.get_processor_param (p, 56, true)
assert (math.abs (level - 0.5) < 1e-6, "parameter 56 did not read back")
s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
for i = 1, 10 do ARDOUR.LuaAPI.usleep (100000) end
local frames = s:transport_sample ()
print ("host session: transport ran " .. frames .. " frames")
assert (frames > 0, "the transport did not run")
close_session ()
print ("host session: ok")
