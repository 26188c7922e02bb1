// The field-wise resize an interlaced 4:2:0 source gets on its way into an
// interlaced output, as a Y4M filter: each field of each plane resized on
// its own, as the conversion does it. compare_interlaced.sh gives ffmpeg
// the very pictures our encoder codes from a 1080i source, and measures
// both against them.
//   bench_field_resize WIDTH HEIGHT ASPECT < in.y4m > out.y4m
// (ASPECT as Y4M writes it, e.g. 64:45.)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/plane_resize.h"

namespace {

// The value of a header tag ("W1920" -> 1920); 0 when absent.
int TagValue(const std::string& header, char tag) {
  for (size_t at = header.find(' '); at != std::string::npos; at = header.find(' ', at + 1))
    if (at + 1 < header.size() && header[at + 1] == tag) return std::atoi(header.c_str() + at + 2);
  return 0;
}

std::string TagText(const std::string& header, char tag) {
  for (size_t at = header.find(' '); at != std::string::npos; at = header.find(' ', at + 1))
    if (at + 1 < header.size() && header[at + 1] == tag)
      return header.substr(at + 1, header.find(' ', at + 1) - at - 1);
  return {};
}

bool ReadLine(std::string& line) {
  line.clear();
  for (int c; (c = std::getchar()) != EOF;) {
    if (c == '\n') return true;
    line.push_back(static_cast<char>(c));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_field_resize WIDTH HEIGHT ASPECT < in.y4m > out.y4m\n");
    return 2;
  }
  const int W = std::atoi(argv[1]), H = std::atoi(argv[2]);
  std::string header;
  if (!ReadLine(header) || header.rfind("YUV4MPEG2", 0) != 0) return 1;
  const int w = TagValue(header, 'W'), h = TagValue(header, 'H');
  if (w <= 0 || h <= 0 || w % 2 || h % 4 || W <= 0 || H <= 0 || W % 2 || H % 4) return 1;
  std::printf("YUV4MPEG2 W%d H%d %s %s A%s C420jpeg\n", W, H, TagText(header, 'F').c_str(),
              TagText(header, 'I').c_str(), argv[3]);
  std::vector<unsigned char> in(size_t(w) * h * 3 / 2), out(size_t(W) * H * 3 / 2);
  std::string frameLine;
  while (ReadLine(frameLine)) {
    if (std::fread(in.data(), 1, in.size(), stdin) != in.size()) return 1;
    const unsigned char* source = in.data();
    unsigned char* target = out.data();
    for (int c = 0; c < 3; ++c) {
      const int shift = c == 0 ? 0 : 1;
      const int pw = w >> shift, ph = h >> shift, tw = W >> shift, th = H >> shift;
      for (int parity = 0; parity < 2; ++parity)
        tovik::ResizePlaneBilinear(source + parity * pw, 2 * pw, pw, ph / 2, target + parity * tw, 2 * tw, tw, th / 2);
      source += size_t(pw) * ph;
      target += size_t(tw) * th;
    }
    std::printf("FRAME\n");
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return 1;
  }
  return 0;
}
