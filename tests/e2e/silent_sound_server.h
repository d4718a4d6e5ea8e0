// A sound server that accepts every connection and never says a word, on
// a Unix socket: what the audio library meets when a sound server hangs.
// Named to the library by PULSE_SERVER=unix:<path> (with
// SDL_AUDIODRIVER=pulseaudio).
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace dd::e2e {

class SilentSoundServer {
 public:
  explicit SilentSoundServer(const std::string& path);
  ~SilentSoundServer();
  SilentSoundServer(const SilentSoundServer&) = delete;
  SilentSoundServer& operator=(const SilentSoundServer&) = delete;

  bool listening() const { return listening_; }
  // Connections taken so far (each held open, never read or answered).
  int connections() const { return connections_.load(); }

 private:
  void Serve();

  std::string path_;
  int fd_ = -1;
  bool listening_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::vector<int> clients_;
  std::thread thread_;
};

}  // namespace dd::e2e
