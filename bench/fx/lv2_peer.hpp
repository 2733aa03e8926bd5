/*
 * Setup happens in the constructor: it looks the plug-in up, builds the feature list out of
 * structs held as members, instantiates, connects the ports and activates. After that each run()
 * re-points only the audio ports at the caller's buffers, while control, atom and other ports stay
 * on storage the object owns. Work the plug-in schedules is done inside the scheduling call; its
 * replies wait in a queue that run() and restore() empty once the plug-in has returned. Callers
 * check ok() before run() or restore(), since both use the instance directly.
 */
#pragma once
// A minimal LV2 host for the benchmarks: loads an installed plug-in by URI
// through lilv (a yardstick only, never shipped), gives it the URID map and
// the options it asks for, connects every port and runs it on caller
// buffers. Control inputs start at their defaults; set() changes one by
// symbol. Audio inputs beyond those given read the last one; extra outputs
// go to scratch. A plug-in that requires a worker gets one that does the
// work at once on the calling thread (as an offline host would) and hands
// the replies back after the call; restore() loads state the way a host
// loads a preset.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace bench {

// The plug-in and the feature structs hold raw pointers to this object and its members, so it has
// to stay at one address for its whole life.
class Lv2Peer {
 public:
  // Either early return leaves instance_ null, which is what ok() reports: the URI was not found,
  // or instantiation failed.
  Lv2Peer(const std::string& uri, double rate, std::uint32_t max_block) : max_block_(static_cast<int>(max_block)) {
    world_ = lilv_world_new();
    lilv_world_load_all(world_);
    LilvNode* node = lilv_new_uri(world_, uri.c_str());
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node);
    lilv_node_free(node);
    if (plugin_ == nullptr) return;
    // The C callbacks get this object back through the handle, so the plug-in and the host share
    // one URID table.
    map_ = {this, [](LV2_URID_Map_Handle h, const char* u) { return static_cast<Lv2Peer*>(h)->urid(u); }};
    unmap_ = {this, [](LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<Lv2Peer*>(h)->uri_of(id); }};
    rate_f_ = static_cast<float>(rate);
    const LV2_URID int_type = urid(LV2_ATOM__Int);
    const LV2_URID float_type = urid(LV2_ATOM__Float);
    // The entries point at members, not at constructor locals, so they remain valid for as long as
    // the instance lives. The all-zero entry ends the array.
    options_ = {
        {LV2_OPTIONS_INSTANCE, 0, urid(LV2_BUF_SIZE__maxBlockLength), sizeof(int), int_type, &max_block_},
        {LV2_OPTIONS_INSTANCE, 0, urid(LV2_BUF_SIZE__minBlockLength), sizeof(int), int_type, &min_block_},
        {LV2_OPTIONS_INSTANCE, 0, urid(LV2_BUF_SIZE__nominalBlockLength), sizeof(int), int_type, &max_block_},
        {LV2_OPTIONS_INSTANCE, 0, urid("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof(float), float_type,
         &rate_f_},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    map_feature_ = {LV2_URID__map, &map_};
    unmap_feature_ = {LV2_URID__unmap, &unmap_};
    options_feature_ = {LV2_OPTIONS__options, options_.data()};
    bounded_feature_ = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
    // LV2 passes features as a null-terminated pointer array, so anything added later has to go in
    // before the final nullptr.
    features_ = {&map_feature_, &unmap_feature_, &options_feature_, &bounded_feature_, nullptr};
    schedule_ = {this, [](LV2_Worker_Schedule_Handle h, std::uint32_t size, const void* data) {
                   return static_cast<Lv2Peer*>(h)->work(size, data);
                 }};
    worker_feature_ = {LV2_WORKER__schedule, &schedule_};
    // Only a required worker counts; a plug-in that lists it as optional is run without one.
    const bool wants_worker = requires_feature(LV2_WORKER__schedule);
    if (wants_worker) features_.insert(features_.end() - 1, &worker_feature_);
    // The port connections and the worker interface both need the instance, and every port is
    // connected before activation.
    instance_ = lilv_plugin_instantiate(plugin_, rate, features_.data());
    if (instance_ == nullptr) return;
    if (wants_worker) {
      worker_ =
          static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance_, LV2_WORKER__interface));
    }
    connect_ports();
    lilv_instance_activate(instance_);
  }
  // The instance goes before the world that owns its plug-in description. Both go before the
  // members, so the buffers and features outlive the instance.
  ~Lv2Peer() {
    if (instance_ != nullptr) {
      lilv_instance_deactivate(instance_);
      lilv_instance_free(instance_);
    }
    lilv_world_free(world_);
  }
  // A copy would carry callbacks and option pointers that still refer to the source object, and
  // would free the same instance twice.
  Lv2Peer(const Lv2Peer&) = delete;
  Lv2Peer& operator=(const Lv2Peer&) = delete;

  bool ok() const { return instance_ != nullptr; }

  // Sets a control input by its symbol; false when there is none.
  bool set(const std::string& symbol, float value) {
    const auto it = controls_.find(symbol);
    if (it == controls_.end()) return false;
    *it->second = value;
    return true;
  }

  // Runs `n` <= max_block frames.
  void run(std::span<const float* const> in, std::span<float* const> out, std::uint32_t n) {
    for (std::size_t i = 0; i < audio_in_.size(); ++i) {
      // With one input given and two audio ports, i = 1 is clamped to index 0, so both ports read
      // the same channel. With none given they read silence.
      const float* p = in.empty() ? silence_.data() : in[std::min(i, in.size() - 1)];
      lilv_instance_connect_port(instance_, audio_in_[i], const_cast<float*>(p));
    }
    for (std::size_t i = 0; i < audio_out_.size(); ++i) {
      // scratch_ has one buffer per audio output in the same order as audio_out_, so i indexes
      // both.
      float* p = i < out.size() ? out[i] : scratch_[i].data();
      lilv_instance_connect_port(instance_, audio_out_[i], p);
    }
    // The plug-in overwrites this header with what it wrote, so the capacity is announced again
    // before each run: 1024 words of 8 bytes less the 8-byte atom header gives 8184.
    for (auto& atom : atom_out_) {
      auto* seq = reinterpret_cast<LV2_Atom*>(atom.data());
      seq->size = static_cast<std::uint32_t>(atom.size() * sizeof(std::uint64_t) - sizeof(LV2_Atom));
      seq->type = urid(LV2_ATOM__Chunk);
    }
    lilv_instance_run(instance_, n);
    deliver_replies();
  }

  // One state value: its type URI and bytes.
  struct StateValue {
    std::string type;
    std::vector<std::uint8_t> bytes;
  };
  static StateValue state_path(const std::string& path) {
    StateValue v{LV2_ATOM__Path, std::vector<std::uint8_t>(path.begin(), path.end())};
    // The terminating zero is part of the value, so the size handed to the plug-in counts it.
    v.bytes.push_back(0);
    return v;
  }
  static StateValue state_int(std::int32_t value) {
    StateValue v{LV2_ATOM__Int, std::vector<std::uint8_t>(sizeof value)};
    std::memcpy(v.bytes.data(), &value, sizeof value);
    return v;
  }

  // Restores the plug-in's state from values by key URI; false when it has
  // no state interface or refuses them.
  bool restore(const std::map<std::string, StateValue>& values) {
    const auto* state =
        static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance_, LV2_STATE__interface));
    if (state == nullptr) return false;
    // The retrieve callback receives only this object as its handle, so the values reach it
    // through this member for the duration of the call.
    restoring_ = &values;
    // Paths are stored as they are, absolute.
    LV2_State_Map_Path map_path{nullptr, [](LV2_State_Map_Path_Handle, const char* path) { return strdup(path); },
                                [](LV2_State_Map_Path_Handle, const char* path) { return strdup(path); }};
    LV2_State_Free_Path free_path{nullptr, [](LV2_State_Free_Path_Handle, char* path) { std::free(path); }};
    const LV2_Feature map_path_feature{LV2_STATE__mapPath, &map_path};
    const LV2_Feature free_path_feature{LV2_STATE__freePath, &free_path};
    // Copies the instance's features without their terminator, then adds the two path features and
    // a new terminator.
    std::vector<const LV2_Feature*> features(features_.begin(), features_.end() - 1);
    features.insert(features.end(), {&map_path_feature, &free_path_feature, nullptr});
    const LV2_State_Status status = state->restore(
        lilv_instance_get_handle(instance_),
        [](LV2_State_Handle h, std::uint32_t key, std::size_t* size, std::uint32_t* type,
           std::uint32_t* flags) -> const void* {
          auto* self = static_cast<Lv2Peer*>(h);
          // Keys arrive as URIDs and are turned back into URIs for the lookup. An unknown id or a
          // key not in the values returns null, meaning no such value.
          const char* uri = self->uri_of(key);
          const auto it = uri == nullptr ? self->restoring_->end() : self->restoring_->find(uri);
          if (it == self->restoring_->end()) return nullptr;
          *size = it->second.bytes.size();
          *type = self->urid(it->second.type.c_str());
          *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
          return it->second.bytes.data();
        },
        this, 0, features.data());
    restoring_ = nullptr;
    // Restoring may schedule work, whose replies are handed over here instead of waiting for the
    // next run().
    deliver_replies();
    return status == LV2_STATE_SUCCESS;
  }

 private:
  bool requires_feature(const char* uri) {
    LilvNodes* required = lilv_plugin_get_required_features(plugin_);
    bool found = false;
    LILV_FOREACH(nodes, i, required) {
      if (std::strcmp(lilv_node_as_uri(lilv_nodes_get(required, i)), uri) == 0) found = true;
    }
    lilv_nodes_free(required);
    return found;
  }

  // Runs the job before the scheduling call returns. Replies are copied into the queue because
  // their bytes belong to the plug-in's worker.
  LV2_Worker_Status work(std::uint32_t size, const void* data) {
    if (worker_ == nullptr || worker_->work == nullptr) return LV2_WORKER_ERR_UNKNOWN;
    return worker_->work(
        lilv_instance_get_handle(instance_),
        [](LV2_Worker_Respond_Handle h, std::uint32_t n, const void* reply) {
          const auto* bytes = static_cast<const std::uint8_t*>(reply);
          static_cast<Lv2Peer*>(h)->replies_.emplace_back(bytes, bytes + n);
          return LV2_WORKER_SUCCESS;
        },
        this, size, data);
  }

  void deliver_replies() {
    if (worker_ == nullptr) return;
    while (!replies_.empty()) {
      // Taken off the queue before the call, since a response may schedule more work and append to
      // replies_; the loop then delivers those too.
      const std::vector<std::uint8_t> reply = std::move(replies_.front());
      replies_.erase(replies_.begin());
      if (worker_->work_response != nullptr) {
        worker_->work_response(lilv_instance_get_handle(instance_), static_cast<std::uint32_t>(reply.size()),
                               reply.data());
      }
    }
    // Called after every run, even one without replies.
    if (worker_->end_run != nullptr) worker_->end_run(lilv_instance_get_handle(instance_));
  }

  void connect_ports() {
    LilvNode* audio = lilv_new_uri(world_, LV2_CORE__AudioPort);
    LilvNode* control = lilv_new_uri(world_, LV2_CORE__ControlPort);
    LilvNode* input = lilv_new_uri(world_, LV2_CORE__InputPort);
    LilvNode* atom = lilv_new_uri(world_, LV2_ATOM__AtomPort);
    const std::uint32_t count = lilv_plugin_get_num_ports(plugin_);
    std::vector<float> defaults(count), mins(count), maxes(count);
    lilv_plugin_get_port_ranges_float(plugin_, mins.data(), maxes.data(), defaults.data());
    // Sized once for all ports, so the addresses given to the plug-in and kept in controls_ do not
    // move.
    control_values_ = std::make_unique<float[]>(count);
    silence_.assign(static_cast<std::size_t>(max_block_), 0.0f);
    for (std::uint32_t i = 0; i < count; ++i) {
      const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
      const bool is_input = lilv_port_is_a(plugin_, port, input);
      if (lilv_port_is_a(plugin_, port, audio)) {
        (is_input ? audio_in_ : audio_out_).push_back(i);
        if (!is_input) scratch_.emplace_back(static_cast<std::size_t>(max_block_), 0.0f);
      } else if (lilv_port_is_a(plugin_, port, control)) {
        float v = defaults[i];
        // A port without a default starts at its minimum, or at 0 without that either: no default
        // and a minimum of -20 gives -20.
        if (std::isnan(v)) v = std::isnan(mins[i]) ? 0.0f : mins[i];
        control_values_[i] = v;
        lilv_instance_connect_port(instance_, i, &control_values_[i]);
        // Output controls get a slot to write to but no entry in controls_, so set() cannot find
        // them.
        if (is_input) {
          controls_[lilv_node_as_string(lilv_port_get_symbol(plugin_, port))] = &control_values_[i];
        }
      } else if (lilv_port_is_a(plugin_, port, atom)) {
        // Growing the outer vector moves the inner ones without moving their heap storage, so
        // pointers connected earlier stay valid. The 64-bit elements give atoms their 8-byte
        // alignment.
        auto& buffer = (is_input ? atom_in_ : atom_out_).emplace_back(8192 / sizeof(std::uint64_t), 0);
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(buffer.data());
        // A size covering just the body header makes a sequence with no events.
        seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
        seq->atom.type = urid(LV2_ATOM__Sequence);
        lilv_instance_connect_port(instance_, i, buffer.data());
      } else {
        // Anything else (CV and the like) reads or writes silence.
        other_.emplace_back(static_cast<std::size_t>(max_block_), 0.0f);
        lilv_instance_connect_port(instance_, i, other_.back().data());
      }
    }
    for (LilvNode* n : {audio, control, input, atom}) lilv_node_free(n);
  }

  LV2_URID urid(const char* uri) {
    const auto it = ids_.find(uri);
    if (it != ids_.end()) return it->second;
    // Ids count up from 1, because 0 is not a valid URID: the first URI mapped gets 1, the next
    // new one 2.
    const auto id = static_cast<LV2_URID>(ids_.size() + 1);
    ids_.emplace(uri, id);
    uris_.emplace(id, uri);
    return id;
  }
  const char* uri_of(LV2_URID id) {
    const auto it = uris_.find(id);
    // The pointer stays valid while the object lives, as entries are never removed and map nodes
    // do not move.
    return it == uris_.end() ? nullptr : it->second.c_str();
  }

  LilvWorld* world_ = nullptr;
  const LilvPlugin* plugin_ = nullptr;
  LilvInstance* instance_ = nullptr;
  int max_block_;
  int min_block_ = 1;
  float rate_f_ = 48000.0f;
  std::map<std::string, LV2_URID> ids_;
  std::map<LV2_URID, std::string> uris_;
  LV2_URID_Map map_{};
  LV2_URID_Unmap unmap_{};
  std::vector<LV2_Options_Option> options_;
  LV2_Feature map_feature_{}, unmap_feature_{}, options_feature_{}, bounded_feature_{};
  LV2_Worker_Schedule schedule_{};
  LV2_Feature worker_feature_{};
  const LV2_Worker_Interface* worker_ = nullptr;
  std::vector<std::vector<std::uint8_t>> replies_;
  // Set only while restore() is calling the plug-in, and not owned.
  const std::map<std::string, StateValue>* restoring_ = nullptr;
  std::vector<const LV2_Feature*> features_;
  std::unique_ptr<float[]> control_values_;
  std::map<std::string, float*> controls_;
  std::vector<std::uint32_t> audio_in_, audio_out_;
  std::vector<std::vector<float>> scratch_, other_;
  std::vector<std::vector<std::uint64_t>> atom_in_, atom_out_;
  std::vector<float> silence_;
};

}  // namespace bench
