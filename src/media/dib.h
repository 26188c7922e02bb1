#pragma once
// TBaseDib / TFullDib: one 32-bit bottom-up bitmap in a single zero-filled
// block (a 40-byte bitmap header, then the rows in the frame layout). Every
// change of row order is built beside the current image and then committed,
// so a failure leaves the old image intact.
#include <cstdint>

#pragma pack(push, 2)
// The bitmap header as it sits in memory in front of the rows.
struct _DIB_HEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(_DIB_HEADER) == 40, "bitmap header is 40 bytes");

// Describes the current bitmap of an image object.
struct TDib {
  _DIB_HEADER* pHeader = nullptr;
  void* pColors = nullptr;  // no colour table at 32 bits
  uint8_t* pBits = nullptr;
  int32_t nColors = 0;
  void* hBlock = nullptr;
};

namespace tovik {
// A locked 32-bit surface: rows top first, pitch bytes apart (pitch may
// exceed width * 4; the padding is never read).
struct LockedSurface {
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  int32_t nPitch = 0;
  const uint8_t* pPixels = nullptr;
};
}  // namespace tovik

class TBaseDib {
 public:
  TBaseDib();
  virtual ~TBaseDib();
  TBaseDib(const TBaseDib&) = delete;
  TBaseDib& operator=(const TBaseDib&) = delete;

  // Sets up a width x height image; an existing block of that size is reused
  // with its contents.
  bool Allocate(int32_t width, int32_t height);
  // Builds a zero-filled replacement image beside the current one.
  bool BeginReplace(int32_t width, int32_t height);
  // Frees the current image and makes the replacement current.
  void CommitReplace();

  int32_t Width() const { return nWidth; }
  int32_t Height() const { return nHeight; }
  int32_t Stride() const { return nStride; }
  // First row in memory (the bottom picture row); null before Allocate.
  uint8_t* Bits() const { return pDib->pBits; }
  const _DIB_HEADER* Header() const { return pDib->pHeader; }
  const char* ErrorText() const { return szError; }

 protected:
  // Row i of the replacement being built.
  uint8_t* ReplacementRow(int32_t i) const { return pReplaceBits + static_cast<int64_t>(i) * nReplaceStride; }
  bool Fail();

  TDib* pDib;
  _DIB_HEADER* pReplaceHeader = nullptr;
  void* pReplaceBlock = nullptr;
  int32_t nStride = 0;
  int32_t nReplaceStride = 0;
  char szError[260] = {};
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  int32_t nReplaceWidth = 0;
  int32_t nReplaceHeight = 0;
  int64_t nBlockSize = 0;
  int64_t nReplaceBlockSize = 0;
  uint8_t* pReplaceBits = nullptr;
};

class TFullDib : public virtual TBaseDib {
 public:
  // Copies surface row height-1-i into image row i, so the bottom-up image
  // shows the picture the right way up.
  bool LoadFromSurface(const tovik::LockedSurface& surface);
  // Turns the image upside down; on failure the image is unchanged.
  bool FlipVertical();
};
