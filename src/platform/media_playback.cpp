#include "platform/media_playback.h"

#include <QByteArray>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QStringList>

#include <dlfcn.h>

namespace {

// The GStreamer elements Qt Multimedia's backend makes its media player, its
// audio output and its audio sink from (the video output is made with every
// player). They come from gstreamer1.0-plugins-base and -good.
constexpr const char* kNeededElements[] = {"queue",        "input-selector", "uridecodebin", "audioconvert",
                                           "audioresample", "volume",         "autoaudiosink", "identity",
                                           "videoconvert", "videoscale",     "fakesink",      "capsfilter",
                                           "appsrc"};

// The backend Qt Multimedia picks: GStreamer unless the environment names another.
bool usesGStreamer() {
  const QByteArray backend = qgetenv("QT_MEDIA_BACKEND");
  return backend.isEmpty() || backend == "gstreamer";
}

// The elements missing from GStreamer's registry; empty when all are there.
// GStreamer is reached through its library rather than linked: the backend
// loads the same library, and without it there is nothing to ask.
QString missingGStreamerElements() {
  void* library = ::dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library) return QStringLiteral("GStreamer 库不可用");
  using InitCheck = int (*)(int*, char***, void**);
  using FactoryFind = void* (*)(const char*);
  using ObjectUnref = void (*)(void*);
  const auto initCheck = reinterpret_cast<InitCheck>(::dlsym(library, "gst_init_check"));
  const auto factoryFind = reinterpret_cast<FactoryFind>(::dlsym(library, "gst_element_factory_find"));
  const auto objectUnref = reinterpret_cast<ObjectUnref>(::dlsym(library, "gst_object_unref"));
  // The library stays loaded: the backend keeps using it.
  if (!initCheck || !factoryFind || !objectUnref) return QStringLiteral("GStreamer 库不完整");
  if (!initCheck(nullptr, nullptr, nullptr)) return QStringLiteral("GStreamer 无法初始化");
  QStringList missing;
  for (const char* name : kNeededElements) {
    void* factory = factoryFind(name);
    if (factory) objectUnref(factory);
    else missing << QString::fromLatin1(name);
  }
  if (missing.isEmpty()) return {};
  return QStringLiteral("缺少 GStreamer 插件元素: ") + missing.join(QStringLiteral(", "));
}

QString workOutReason() {
  if (usesGStreamer())
    if (QString missing = missingGStreamerElements(); !missing.isEmpty()) return missing;
  if (QMediaDevices::audioOutputs().isEmpty()) return QStringLiteral("没有音频输出设备");
  return {};
}

}  // namespace

namespace media_playback {

QString unavailableReason() {
  // A pure cache of what the process's plugins and devices allow, made once (thread-safe).
  static const QString reason = workOutReason();
  return reason;
}

}  // namespace media_playback
