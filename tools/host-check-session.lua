-- Run by tools/host-check inside ardour's headless Lua session host, twice.
-- First run: a session on the dummy audio back end, one audio track with the
-- plug-in inserted, a parameter set and read back, one second of transport,
-- then the session saved and closed. Second run (RK_SESSION_PHASE=reopen, a
-- fresh process: the session host cannot reopen a session in the process
-- that closed one): the saved session opened again, and the parameter must
-- come back from the plug-in's saved state. Each run prints
-- "host session: ok" at its end when every step worked.
AudioEngine:set_backend ("None (Dummy)", "", "")
local dir = os.getenv ("RK_SESSION_DIR")
local name = "rumble-kiln-check"

if os.getenv ("RK_SESSION_PHASE") == "reopen" then
  local s = load_session (dir, name)
  assert (s, "cannot reopen the session")
  local route = s:route_by_name ("bass")
  assert (not route:isnil (), "the track is gone after reopening")
  local p = route:nth_plugin (0)
  assert (not p:isnil (), "the plug-in is gone after reopening")
  local level = ARDOUR.LuaAPI.get_processor_param (p, 56, true)
  print ("host session: parameter 56 after reopening " .. level)
  assert (math.abs (level - 0.5) < 1e-6, "parameter 56 was not restored")
  print ("host session: ok")
  io.stdout:flush ()
  close_session ()
  return
end

local s = create_session (dir, name, 48000)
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
s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
assert (s:save_state ("", false, false, false, false, false) == 0, "cannot save the session")
print ("host session: saved")
print ("host session: ok")
io.stdout:flush ()
close_session ()
