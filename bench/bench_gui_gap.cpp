// Whether the desktop program's GUI thread stays responsive while it converts:
// a 10 ms timer ticks on the GUI thread while the main window runs a 720 x 576
// DVD conversion (and a Windows Media one when that writer is in the build);
// the longest gap between two ticks is the figure (target: at most 100 ms).
//   bench_gui_gap [SECONDS]
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "base/output_type_codes.h"
#include "core/encoder.h"
#include "factory/factory.h"
#include "platform/messages/messages.h"
#include "ui/conversion_wizard.h"
#include "ui/main_window.h"
#include "ui/qt_synchronizer.h"

namespace {

class SilentBackend : public MessageBackend {
 public:
  void Show(const Message&) override {}
  bool Ask(const Message&) override { return false; }
};

struct Gap {
  qint64 longestMs = 0;
  qint64 ticks = 0;
  qint64 convertMs = 0;
};

Gap Measure(int type, const QString& source, const QString& output) {
  TQtSynchronizer synchronizer;
  TTovikVideoForm window(synchronizer);
  window.runWizard = [&](TTovikVideoProperties& wizard) {
    wizard.AddSources({source});
    wizard.typeButtons[type]->click();
    // Windows Media at its highest profile, the one that works the GUI thread hardest.
    wizard.profileCombo->setCurrentIndex(wizard.profileCombo->count() - 1);
    wizard.outputEdit->setText(output);
    wizard.accept();
    return wizard.result();
  };
  window.NewConversion();
  window.show();

  Gap gap;
  QElapsedTimer sinceTick;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    gap.longestMs = std::max(gap.longestMs, sinceTick.restart());
    ++gap.ticks;
  });
  QElapsedTimer total;
  total.start();
  sinceTick.start();
  ticker.setTimerType(Qt::PreciseTimer);
  ticker.start(10);
  window.QuickConvert();
  while (window.bConverting) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  ticker.stop();
  gap.longestMs = std::max(gap.longestMs, sinceTick.elapsed());
  gap.convertMs = total.elapsed();
  QFile::remove(output);
  return gap;
}

void Report(const char* name, const Gap& gap) {
  std::printf("%-14s longest gap %4lld ms  (%lld ticks of 10 ms over %lld ms of converting)\n", name,
              static_cast<long long>(gap.longestMs), static_cast<long long>(gap.ticks),
              static_cast<long long>(gap.convertMs));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  SilentBackend messages;
  SetMessageBackend(&messages);
  const QString source = QString("testsrc:%1:720x576:25").arg(seconds);
  Report("DVD", Measure(kOutputTypeDVD, source, QDir::temp().filePath("bench_gui_gap.mpg")));
  const std::unique_ptr<TOrvoVidEncObject> windowsMedia(CreateEncoder(kOutputTypeWMV));
  if (windowsMedia)
    Report("WMV", Measure(kOutputTypeWMV, source, QDir::temp().filePath("bench_gui_gap.wmv")));
  else
    std::printf("%-14s not in this build\n", "WMV");
  SetMessageBackend(nullptr);
  return 0;
}
