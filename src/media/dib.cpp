#include "media/dib.h"

#include <cstdlib>
#include <cstring>

#include "base/frame_layout.h"

namespace {

constexpr char kNoMemory[] = "Insufficient memory to load image";

// A zero-filled block with its header filled in; null on failure.
void* NewBitmapBlock(int32_t width, int32_t height, int64_t& blockSize) {
  if (!tovik::IsValidFrameSize(width, height)) return nullptr;
  blockSize = static_cast<int64_t>(sizeof(_DIB_HEADER)) + tovik::FrameBytes(width, height);
  void* block = std::calloc(1, static_cast<size_t>(blockSize));
  if (!block) return nullptr;
  auto* header = static_cast<_DIB_HEADER*>(block);
  header->biSize = sizeof(_DIB_HEADER);
  header->biWidth = width;
  header->biHeight = height;  // positive: rows bottom-up
  header->biPlanes = 1;
  header->biBitCount = 32;
  header->biSizeImage = static_cast<uint32_t>(tovik::FrameBytes(width, height));
  return block;
}

}  // namespace

TBaseDib::TBaseDib() : pDib(new TDib) {}

TBaseDib::~TBaseDib() {
  std::free(pDib->hBlock);
  std::free(pReplaceBlock);
  delete pDib;
}

bool TBaseDib::Fail() {
  std::strncpy(szError, kNoMemory, sizeof(szError) - 1);
  return false;
}

bool TBaseDib::Allocate(int32_t width, int32_t height) {
  const _DIB_HEADER* header = pDib->pHeader;
  if (header && header->biBitCount == 32 && header->biWidth == width && header->biHeight == height) return true;
  int64_t blockSize = 0;
  void* block = NewBitmapBlock(width, height, blockSize);
  if (!block) return Fail();
  std::free(pDib->hBlock);
  pDib->hBlock = block;
  pDib->pHeader = static_cast<_DIB_HEADER*>(block);
  pDib->pBits = static_cast<uint8_t*>(block) + sizeof(_DIB_HEADER);
  nWidth = width;
  nHeight = height;
  nStride = tovik::FrameStride(width);
  nBlockSize = blockSize;
  return true;
}

bool TBaseDib::BeginReplace(int32_t width, int32_t height) {
  int64_t blockSize = 0;
  void* block = NewBitmapBlock(width, height, blockSize);
  if (!block) return Fail();
  std::free(pReplaceBlock);
  pReplaceBlock = block;
  pReplaceHeader = static_cast<_DIB_HEADER*>(block);
  pReplaceBits = static_cast<uint8_t*>(block) + sizeof(_DIB_HEADER);
  nReplaceWidth = width;
  nReplaceHeight = height;
  nReplaceStride = tovik::FrameStride(width);
  nReplaceBlockSize = blockSize;
  return true;
}

void TBaseDib::CommitReplace() {
  if (!pReplaceBlock) return;
  std::free(pDib->hBlock);
  pDib->hBlock = pReplaceBlock;
  pDib->pHeader = pReplaceHeader;
  pDib->pBits = pReplaceBits;
  nWidth = nReplaceWidth;
  nHeight = nReplaceHeight;
  nStride = nReplaceStride;
  nBlockSize = nReplaceBlockSize;
  pReplaceBlock = nullptr;
  pReplaceHeader = nullptr;
  pReplaceBits = nullptr;
  nReplaceWidth = nReplaceHeight = nReplaceStride = 0;
  nReplaceBlockSize = 0;
}

bool TFullDib::LoadFromSurface(const tovik::LockedSurface& surface) {
  if (!surface.pPixels || surface.nPitch < tovik::FrameStride(surface.nWidth)) return Fail();
  if (!Allocate(surface.nWidth, surface.nHeight)) return false;
  const size_t rowBytes = static_cast<size_t>(nStride);
  for (int32_t i = 0; i < nHeight; ++i)
    std::memcpy(Bits() + static_cast<int64_t>(i) * nStride,
                surface.pPixels + static_cast<int64_t>(nHeight - 1 - i) * surface.nPitch, rowBytes);
  return true;
}

bool TFullDib::FlipVertical() {
  if (!pDib->pBits || !BeginReplace(nWidth, nHeight)) return Fail();
  for (int32_t i = 0; i < nHeight; ++i)
    std::memcpy(ReplacementRow(i), Bits() + static_cast<int64_t>(nHeight - 1 - i) * nStride,
                static_cast<size_t>(nStride));
  CommitReplace();
  return true;
}
