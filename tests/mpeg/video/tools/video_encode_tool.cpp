// Encodes raw 4:2:0 frames (a .yuv file or a Y4M) to an MPEG-1/MPEG-2 video
// elementary stream with the engine's video encoder, and can write the
// encoder's reconstructed pictures in display order. A Y4M gives its own size.
//
//   tovik_video_encode --type 0..4 [--size WxH] [--rate 25] [--pulldown]
//       [--bitrate kbit/s] [--vbv size] [--range-step s] [--variant v]
//       [--dct m] [--flat-matrix] [--frames n] [--recon out.yuv] in out
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "encode_harness.h"
#include "platform/messages/engine_report.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: tovik_video_encode --type 0..4 [--size WxH] [--rate fps] [--pulldown]\n"
               "       [--bitrate kbit] [--vbv n] [--range-step s] [--variant v] [--dct m]\n"
               "       [--flat-matrix] [--frames n] [--recon file.yuv] input.{yuv,y4m} output\n");
  return 2;
}

// Reads the next frame of a raw or Y4M file; false at the end.
bool ReadFrame(std::ifstream& in, bool y4m, std::vector<uint8_t>& frame) {
  if (y4m) {
    std::string header;
    if (!std::getline(in, header) || header.rfind("FRAME", 0) != 0) return false;
  }
  in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
  return in.gcount() == static_cast<std::streamsize>(frame.size());
}

}  // namespace

int main(int argc, char** argv) {
  videoharness::EncodeOptions options;
  options.keepReconstruction = false;
  std::string reconPath;
  long frameLimit = -1;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--type") options.type = std::atoi(next());
    else if (a == "--size") std::sscanf(next(), "%dx%d", &options.width, &options.height);
    else if (a == "--rate") options.frameRate = std::atof(next());
    else if (a == "--pulldown") options.pulldown = true;
    else if (a == "--bitrate") options.bitRateKbit = std::atoi(next());
    else if (a == "--vbv") options.vbvBufferSize = std::atoi(next());
    else if (a == "--range-step") options.searchRangeStep = std::atoi(next());
    else if (a == "--variant") options.cpuVariant = std::atoi(next());
    else if (a == "--dct") options.dctMethod = std::atoi(next());
    else if (a == "--flat-matrix") options.nonIntraMatrixSet = 1;
    else if (a == "--frames") frameLimit = std::atol(next());
    else if (a == "--recon") reconPath = next();
    else if (!a.empty() && a[0] == '-') return Usage();
    else files.push_back(a);
  }
  if (files.size() != 2 || options.type < 0 || options.type > 4) return Usage();
  options.keepReconstruction = !reconPath.empty();

  std::ifstream in(files[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot open %s\n", files[0].c_str());
    return 1;
  }
  const bool y4m = files[0].size() > 4 && files[0].substr(files[0].size() - 4) == ".y4m";
  if (y4m) {
    // The stream header gives the size: "YUV4MPEG2 W352 H288 ...".
    std::string header;
    std::getline(in, header);
    std::istringstream fields(header);
    for (std::string field; fields >> field;) {
      if (field[0] == 'W') options.width = std::atoi(field.c_str() + 1);
      if (field[0] == 'H') options.height = std::atoi(field.c_str() + 1);
    }
  }
  std::vector<uint8_t> frame(size_t(options.width) * options.height * 3 / 2);

  videoharness::StreamEncoder encoder(options);
  if (!encoder.Start()) {
    std::fprintf(stderr, "video start failed: %s\n", MPEGEncLastError().c_str());
    return 1;
  }
  long frames = 0;
  const auto begin = std::chrono::steady_clock::now();
  while ((frameLimit < 0 || frames < frameLimit) && ReadFrame(in, y4m, frame)) {
    if (!encoder.PutFrame(frame)) {
      std::fprintf(stderr, "encoding failed at frame %ld: %s\n", frames, MPEGEncLastError().c_str());
      return 1;
    }
    ++frames;
  }
  const bool finished = encoder.Finish();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (!finished) {
    std::fprintf(stderr, "ending the sequence failed: %s\n", MPEGEncLastError().c_str());
    return 1;
  }

  std::ofstream out(files[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(encoder.Stream().data()),
            static_cast<std::streamsize>(encoder.Stream().size()));
  if (!reconPath.empty()) {
    std::ofstream recon(reconPath, std::ios::binary);
    for (const auto& [index, picture] : encoder.Reconstruction())
      recon.write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
  }
  std::printf("frames %ld pictures %zu bytes %zu seconds %.3f fps %.1f vbv-underflows %d vbv-overflows %d\n",
              frames, encoder.Pictures().size(), encoder.Stream().size(), seconds,
              seconds > 0 ? frames / seconds : 0.0, encoder.Vbv().underflows, encoder.Vbv().overflows);
  return out ? 0 : 1;
}
