#include "reminders/reminder_sound.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QtEndian>

namespace {

// A PCM WAV file: header, an optional chunk before the data, `frames` frames.
QByteArray wavFile(int channels, int bits, int rate, qint64 frames, int format = 1, QByteArray extraChunk = {}) {
  const int align = channels * bits / 8;
  QByteArray fmt(16, '\0');
  qToLittleEndian<quint16>(quint16(format), fmt.data());
  qToLittleEndian<quint16>(quint16(channels), fmt.data() + 2);
  qToLittleEndian<quint32>(quint32(rate), fmt.data() + 4);
  qToLittleEndian<quint32>(quint32(rate * align), fmt.data() + 8);
  qToLittleEndian<quint16>(quint16(align), fmt.data() + 12);
  qToLittleEndian<quint16>(quint16(bits), fmt.data() + 14);
  auto chunk = [](const char* id, const QByteArray& data) {
    QByteArray out(id, 4);
    char size[4];
    qToLittleEndian<quint32>(quint32(data.size()), size);
    out.append(size, 4).append(data);
    if (data.size() % 2) out.append('\0');
    return out;
  };
  QByteArray body = QByteArray("WAVE") + chunk("fmt ", fmt) + extraChunk + chunk("data", QByteArray(frames * align, '\1'));
  char size[4];
  qToLittleEndian<quint32>(quint32(body.size()), size);
  return QByteArray("RIFF") + QByteArray(size, 4) + body;
}

TEST(ReminderSound, FiveSecondsPassOneSampleMoreDoesNot) {
  const auto exact = ReminderSound::validate(wavFile(1, 16, 8000, 40'000));
  ASSERT_TRUE(exact.ok) << exact.error.toStdString();
  EXPECT_EQ(exact.durationMicros, 5'000'000);
  const auto longer = ReminderSound::validate(wavFile(1, 16, 8000, 40'001));
  EXPECT_FALSE(longer.ok);
  EXPECT_EQ(longer.error, QStringLiteral("音频不能超过 5 秒"));
}

TEST(ReminderSound, EachDamageHasItsMessage) {
  QByteArray offByOne = wavFile(2, 16, 44100, 100);
  qToLittleEndian<quint32>(qFromLittleEndian<quint32>(offByOne.constData() + 4) + 1, offByOne.data() + 4);
  QByteArray truncatedChunk = wavFile(1, 8, 8000, 10);
  qToLittleEndian<quint32>(1000, truncatedChunk.data() + 40);  // the data chunk claims more than there is
  QByteArray noData = wavFile(1, 8, 8000, 0);
  // A data chunk of 3 bytes, which is no whole number of 4-byte frames.
  const QByteArray partialBlock = wavFile(2, 16, 8000, 0, 1, QByteArray("data\3\0\0\0abc", 11));
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* error;
  };
  const Case cases[] = {
      {"tiny", QByteArray(43, 'x'), "请选择 8 MB 以内的 PCM WAV 音频"},
      {"size field off by one", offByOne, "文件不是完整的 WAV 音频"},
      {"not RIFF", QByteArray("RIFX") + offByOne.mid(4), "文件不是完整的 WAV 音频"},
      {"chunk past the end", truncatedChunk, "音频文件已损坏"},
      {"float", wavFile(1, 32, 8000, 10, 3), "仅支持未压缩的 PCM WAV 音频"},
      {"24-bit", wavFile(1, 24, 8000, 10), "支持单/双声道、8/16 位 PCM WAV"},
      {"3 channels", wavFile(3, 16, 8000, 10), "支持单/双声道、8/16 位 PCM WAV"},
      {"rate too low", wavFile(1, 16, 7999, 10), "支持单/双声道、8/16 位 PCM WAV"},
      {"no data", noData, "音频数据无效"},
      {"part of a block", partialBlock, "音频数据无效"},
  };
  for (const Case& c : cases) {
    const auto result = ReminderSound::validate(c.bytes);
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_EQ(result.error, QString::fromUtf8(c.error)) << c.name;
  }
  // An odd-sized chunk before the data is skipped with its pad byte.
  const auto padded = ReminderSound::validate(wavFile(1, 16, 8000, 800, 1, QByteArray("LIST\3\0\0\0abc\0", 12)));
  ASSERT_TRUE(padded.ok) << padded.error.toStdString();
  EXPECT_EQ(padded.durationMicros, 100'000);
}

TEST(ReminderSound, CueTonesAreTheSynthesisersBytes) {
  struct Golden {
    const char* sound;
    int size;
    const char* sha1;
  };
  // Computed by an independent script of the same synthesis.
  const Golden golden[] = {{"gentle", 33560, "5e70d073a1dbdd1aa5b12f3af44e763685e2e32e"},
                           {"clear", 33560, "8ec9b79e5911b4a177a37e32a9363fcc07000a1b"},
                           {"urgent", 50318, "06ee165b65d6e28861de0a63b595f5ebb763a4c7"}};
  for (const Golden& g : golden) {
    const QByteArray bytes = ReminderSound::cue(QString::fromLatin1(g.sound));
    EXPECT_EQ(bytes.size(), g.size) << g.sound;
    EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex(), QByteArray(g.sha1)) << g.sound;
    EXPECT_TRUE(ReminderSound::validate(bytes).ok) << g.sound;
  }
  EXPECT_EQ(ReminderSound::cue(QStringLiteral("anything")), ReminderSound::cue(QStringLiteral("clear")));
}

}  // namespace
