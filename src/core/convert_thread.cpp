#include "core/convert_thread.h"

#include "core/encoder.h"
#include "core/job_building.h"
#include "core/synchronizer.h"
#include "media/video_group.h"

TOrvoConvertThread::TOrvoConvertThread(const _VID_CONTROL_BLOCK* block, TSynchronizer& synchronizer,
                                       TerminateHandler onTerminate, EncoderMaker makeEncoder)
    : job(*block), synchronizer_(synchronizer), onTerminate_(std::move(onTerminate)), makeEncoder_(makeEncoder) {
  // Started last, so the worker sees every member set.
  worker_ = std::thread([this] {
    Execute();
    synchronizer_.Queue([this] { Terminate(); });
  });
}

TOrvoConvertThread::~TOrvoConvertThread() = default;

void TOrvoConvertThread::Terminate() {
  if (onTerminate_) onTerminate_(*this);
  worker_.join();
  delete this;
}

void TOrvoConvertThread::Execute() {
  if (!job.pSourceGroup) return;
  if (!job.pEncoder) {
    if (!makeEncoder_) return;
    job.pEncoder = makeEncoder_(job.settings.nOutputType);
    if (!job.pEncoder) return;
    bOwnsEncoder = 1;
  }
  TOrvoVidEncObject* encoder = job.pEncoder;
  job.pSourceGroup->nWidth = job.settings.nWidth;
  job.pSourceGroup->nHeight = job.settings.nHeight;
  tovik::FitGroupFieldsToSettings(*job.pSourceGroup, job.settings);
  encoder->SetSettings(&job.settings);
  encoder->SetSource(job.pSourceGroup);
  encoder->pfnProgress = &TOrvoConvertThread::ProgressHook;
  encoder->pProgressContext = this;
  bResult = 1;
  if (encoder->bOwnThread) {
    bResult = encoder->Encode();
  } else {
    encoder->pfnIdle = &TOrvoConvertThread::IdleHook;
    synchronizer_.Synchronize([&] { bResult = encoder->Encode(); });
  }
  nSourceEndedAt = encoder->nSourceEndedAt;
  nFramesToConvert = encoder->nFramesToConvert;
  if (encoder->nFramesWritten >= 0) nFramesWritten = encoder->nFramesWritten;
  if (bOwnsEncoder) {
    delete encoder;
    job.pEncoder = nullptr;
    bOwnsEncoder = 0;
  }
}

void TOrvoConvertThread::ProgressHook(TOrvoVidEncObject* encoder, int32_t current, int32_t total) {
  auto* thread = static_cast<TOrvoConvertThread*>(encoder->pProgressContext);
  thread->nFramesWritten = current + 1;
  if (thread->bStop) encoder->bStopRequest = 1;
  if (static_cast<uint32_t>(current) & thread->job.nProgressMask) return;
  if (!thread->job.OnProgress) return;
  thread->nCurFrame = current;
  thread->nTotalFrames = total;
  const auto forward = [thread] {
    thread->job.OnProgress.pfnCode(thread->job.OnProgress.pObject, &thread->job, thread->nCurFrame,
                                   thread->nTotalFrames);
  };
  if (thread->synchronizer_.IsInterfaceThread())
    forward();
  else
    thread->synchronizer_.Synchronize(forward);
}

void TOrvoConvertThread::IdleHook(TOrvoVidEncObject* encoder) {
  static_cast<TOrvoConvertThread*>(encoder->pProgressContext)->synchronizer_.ProcessPending();
}
