#pragma once

#include <QString>

// Whether Qt Multimedia can play a sound on this machine. Its GStreamer
// backend does not fail cleanly when the plugins it builds its pipelines
// from are missing: it links a pipeline of absent elements and crashes. So
// the elements are looked up in GStreamer's registry before any player or
// audio output is made, and then an output device is asked for.
namespace media_playback {

// Empty when sounds can play; else why not, for one log line. Worked out
// once per process (the plugins and devices of a running process stay as
// they were when GStreamer first read them).
[[nodiscard]] QString unavailableReason();

}  // namespace media_playback
