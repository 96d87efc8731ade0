#include "reminders/reminder_sound.h"

#include <QtEndian>

#include <cmath>
#include <numbers>
#include <vector>

namespace ReminderSound {

namespace {

quint16 u16At(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 u32At(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }

Validation failed(const char* message) { return {false, 0, QString::fromUtf8(message)}; }

void putU16(QByteArray& out, quint16 v) {
  char b[2];
  qToLittleEndian(v, b);
  out.append(b, 2);
}
void putU32(QByteArray& out, quint32 v) {
  char b[4];
  qToLittleEndian(v, b);
  out.append(b, 4);
}

}  // namespace

Validation validate(const QByteArray& bytes) {
  const qsizetype length = bytes.size();
  if (length < 44 || length > maxFileBytes) return failed("请选择 8 MB 以内的 PCM WAV 音频");
  if (bytes.first(4) != "RIFF" || bytes.mid(8, 4) != "WAVE" || qint64(u32At(bytes, 4)) + 8 != length)
    return failed("文件不是完整的 WAV 音频");

  bool haveFormat = false;
  quint32 byteRate = 0;
  quint16 blockAlign = 0;
  qint64 dataTotal = 0;
  qsizetype at = 12;
  while (at + 8 <= length) {
    const QByteArray id = bytes.mid(at, 4);
    const qint64 size = u32At(bytes, at + 4);
    const qsizetype data = at + 8;
    if (data + size > length) return failed("音频文件已损坏");
    if (id == "fmt ") {
      if (size < 16 || u16At(bytes, data) != 1) return failed("仅支持未压缩的 PCM WAV 音频");
      const quint16 channels = u16At(bytes, data + 2);
      const quint32 rate = u32At(bytes, data + 4);
      const quint32 bytesPerSecond = u32At(bytes, data + 8);
      const quint16 align = u16At(bytes, data + 12);
      const quint16 bits = u16At(bytes, data + 14);
      if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate < 8000 || rate > 96000 ||
          align != channels * bits / 8 || qint64(bytesPerSecond) != qint64(rate) * align)
        return failed("支持单/双声道、8/16 位 PCM WAV");
      haveFormat = true;
      byteRate = bytesPerSecond;
      blockAlign = align;
    } else if (id == "data") {
      dataTotal += size;
    }
    at = data + size + (size % 2);
  }
  if (!haveFormat || dataTotal == 0 || dataTotal % blockAlign != 0) return failed("音频数据无效");
  if (dataTotal > 5 * qint64(byteRate)) return failed("音频不能超过 5 秒");
  return {true, dataTotal * 1'000'000 / byteRate, {}};
}

QByteArray cue(const QString& sound) {
  std::vector<double> tones;
  double amplitude = 0.3;
  if (sound == QLatin1String("gentle")) {
    tones = {440.0, 554.37};
    amplitude = 0.18;
  } else if (sound == QLatin1String("urgent")) {
    tones = {880.0, 659.25, 880.0};
  } else {
    tones = {659.25, 880.0};
  }
  constexpr double toneSeconds = 0.38;
  constexpr qint64 samplesPerTone = 8'379;  // 0.38 s at 22 050 Hz
  const qint64 n = samplesPerTone * qint64(tones.size());
  QByteArray out;
  out.reserve(44 + n * 2);
  out.append("RIFF");
  putU32(out, quint32(n * 2 + 36));
  out.append("WAVEfmt ");
  putU32(out, 16);
  putU16(out, 1);
  putU16(out, 1);
  putU32(out, cueSampleRate);
  putU32(out, cueSampleRate * 2);
  putU16(out, 2);
  putU16(out, 16);
  out.append("data");
  putU32(out, quint32(n * 2));
  for (qint64 i = 0; i < n; ++i) {
    const double t = double(i) / cueSampleRate;
    const auto k = std::min<qsizetype>(qsizetype(t / toneSeconds), qsizetype(tones.size()) - 1);
    const double u = t - double(k) * toneSeconds;
    const double attack = std::min(u / 0.015, 1.0);
    const double envelope = attack * std::exp(-9.0 * u);
    const double value = envelope * std::sin(2.0 * std::numbers::pi * tones[size_t(k)] * u) * amplitude * 32767.0;
    putU16(out, quint16(qint16(std::lround(value))));
  }
  return out;
}

}  // namespace ReminderSound
