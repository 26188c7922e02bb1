#pragma once
// One clock over a program or transport stream whose time stamps restart:
// VOB files joined end to end, or a disc's cells each starting again at 0.
// The file is cut into segments at the stamp jumps (by byte position), and
// each segment's stamps are moved to follow the end of the segment before
// it, the video's last picture meeting the next segment's first. Picture and
// sound move together, so they stay in step across every restart.
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace tovik {

class StampTimeline {
 public:
  // Reads every packet of the file's main video and sound streams once (no
  // decoding). False when the file cannot be read; error says why.
  bool Build(const std::string& path, std::string& error);
  // True when the stamps restart or jump at least once.
  bool HasRestarts() const { return segments_.size() > 1; }
  size_t SegmentCount() const { return segments_.size(); }

  // The segment that holds the byte at pos.
  size_t SegmentAt(int64_t pos) const;
  // What to add to a stamp of segment in a stream of timeBase.
  int64_t OffsetOf(size_t segment, AVRational timeBase) const;
  // A byte position from which reading stream meets its packets stamped at
  // or before stamp (on the joined clock, the stream's time base); the file's
  // start when there is none.
  int64_t PositionBefore(int streamIndex, int64_t stamp) const;
  // The latest key picture of the video at or before stamp (joined clock);
  // false when there is none.
  bool KeyStampAtOrBefore(int64_t stamp, int64_t& keyStamp) const;
  // Where the stream ends on the joined clock (its last packet's stamp plus
  // its length); AV_NOPTS_VALUE for a stream the timeline did not read.
  int64_t EndStamp(int streamIndex) const;

 private:
  struct Segment {
    int64_t startPos = 0;
    // Stamps of the video (or, without video, the sound): the earliest and
    // the end of the latest packet, in rawBase, before the move.
    int64_t firstStamp = AV_NOPTS_VALUE;
    int64_t endStamp = AV_NOPTS_VALUE;
    int64_t pictures = 0;
    int64_t offset = 0;  // in rawBase
  };
  struct SeekPoint {
    int64_t stamp;  // the stream's time base: raw while scanning, then joined
    int64_t pos;
    size_t segment;
  };
  struct Track {
    int index = -1;
    AVRational timeBase{1, 90000};
    int64_t frameDuration = 0;          // of a packet that states none
    int64_t previous = AV_NOPTS_VALUE;  // last raw stamp in the current segment
    int64_t beforeRestart = AV_NOPTS_VALUE;  // and in the one before it
    std::vector<int64_t> rawEnds;       // per segment, the end of the latest packet
    int64_t endStamp = AV_NOPTS_VALUE;  // joined clock
    std::vector<SeekPoint> points;
  };

  void Note(Track& track, const AVPacket* packet, bool clock);
  static bool Jumps(const Track& track, int64_t from, int64_t to);
  void SettleOffsets();
  const Track* TrackOf(int streamIndex) const;

  std::vector<Segment> segments_;
  Track video_;
  Track audio_;
  // The stream whose stamps set the segments' ends and starts.
  AVRational rawBase_{1, 90000};
  std::vector<SeekPoint> keys_;  // video key pictures: raw while scanning, then joined
};

}  // namespace tovik
