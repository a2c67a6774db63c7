// The Qt host of the receive thread, offscreen: calls from a worker thread carried out on the
// user-interface thread, message boxes that the worker waits for, window sizes, and frames
// painted upright.
#include "lumora/app/qt/qt_viewer_host.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <thread>

#include "fakes.h"
#include "loopback_server.h"
#include "lumora/app/qt/lumora_dlg.h"
#include "lumora/core/bitmap_info_header.h"
#include "lumora/core/display.h"
#include "lumora/core/output_format.h"

namespace lumora {
namespace {

using namespace lumora::testing;

using namespace std::chrono_literals;

// Runs the event loop until `done` or a generous time-out.
void pumpUntil(const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + 20s;
  while (!done() && std::chrono::steady_clock::now() < end)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Row r of the bitmap buffer (in memory order) is filled with the value r.
class RowCodec : public lumora::Codec {
 public:
  std::atomic<int> unseenFrames{0};
  std::unique_ptr<lumora::CodecSession> locate(std::span<const std::uint8_t> in,
                                               std::span<const std::uint8_t>) override {
    struct Session : lumora::CodecSession {
      std::size_t stride;
      bool decompress(std::span<const std::uint8_t>, std::span<std::uint8_t> px) override {
        for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t(i / stride);
        return true;
      }
      bool decode(std::span<const std::uint8_t> f, lumora::DecodedPicture& p) override {
        return decompress(f, p.dib());
      }
      bool decodeUnseen(std::span<const std::uint8_t> f, lumora::DecodedPicture& p) override {
        ++*unseen;
        return decode(f, p);
      }
      bool keepsStateBetweenFrames() override { return true; }
      lumora::KeyFrame keyFrame(std::span<const std::uint8_t>) override {
        return lumora::KeyFrame::Unknown;
      }
      std::atomic<int>* unseen;
    };
    auto s = std::make_unique<Session>();
    s->unseen = &unseenFrames;
    s->stride = lumora::paddedRowBytes24(lumora::frameSizeOf(in)->width);
    return s;
  }
};

struct ViewerHostTest : ::testing::Test {
  std::atomic<bool> snapshotRequested{false};
  lumora::CLumoraDlg dlg{snapshotRequested, {}};
  lumora::QtViewerHost host{dlg, "Lumora"};
  EventLog log;
  RecordingTrace trace{log};
  FakeSnapshotWriter writer{log};
  RowCodec codec;

  void SetUp() override {
    dlg.OnInitDialog();
    dlg.show();
  }
  // Runs `work` on a worker thread while the event loop runs here.
  void onWorker(std::function<void()> work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    pumpUntil([&] { return done.load(); });
    worker.join();
  }
};

TEST_F(ViewerHostTest, HeaderOf320x240SizesTheWindowsAndFramesPaintUpright) {
  for (std::int32_t height : {240, -240}) {
    SCOPED_TRACE(height);
    auto previous = dlg.videoControl()->paintedFrame();
    onWorker([&] {
      host.setTitle("遠端影像: 10.0.0.5");
      lumora::Display display(
          lumora::DisplayEnvironment{host, trace, codec, writer, snapshotRequested, "10.0.0.5"});
      display.ApplyFormatHeader(payloadOf(markedFormatHeader(320, height, 1)));
      display.ShowFrame(payloadOf(Bytes(600, 1)));
    });
    EXPECT_EQ(dlg.windowTitle(), "遠端影像: 10.0.0.5");
    EXPECT_EQ(dlg.frameGeometry().size(), QSize(327, 290));
    EXPECT_EQ(dlg.videoControl()->geometry(), QRect(0, 25, 320, 240));
    // The display ended its drawing when it went; the last frame is still painted.
    pumpUntil([&] {
      auto p = dlg.videoControl()->paintedFrame();
      return p && p != previous;
    });
    auto painted = dlg.videoControl()->paintedFrame();
    ASSERT_NE(painted, nullptr);
    ASSERT_EQ(painted->size(), QSize(320, 240));
    // Bottom-up rows: memory row 0 is the bottom of the picture.
    const int topValue = height > 0 ? 239 : 0;
    EXPECT_EQ(painted->pixelColor(0, 0), QColor(topValue, topValue, topValue));
    EXPECT_EQ(painted->pixelColor(319, 239),
              QColor(239 - topValue, 239 - topValue, 239 - topValue));
  }
}

// Frames far faster than the screen refreshes: each one is decoded on the worker, only the
// newest is converted and painted, and the last one is on screen in the end.
TEST_F(ViewerHostTest, FramesFasterThanPaintsAreAllDecodedAndTheNewestIsPainted) {
  constexpr int kFrames = 300;
  onWorker([&] {
    lumora::Display display(
        lumora::DisplayEnvironment{host, trace, codec, writer, snapshotRequested, "10.0.0.5"});
    display.ApplyFormatHeader(payloadOf(testsupport::formatHeader(64, 48, 1)));
    for (int n = 0; n < kFrames; ++n) display.ShowFrame(payloadOf(Bytes(600, 1)));
  });
  pumpUntil([&] { return dlg.videoControl()->paintedSequence() == kFrames - 1; });
  EXPECT_EQ(dlg.videoControl()->paintedSequence(), std::uint64_t(kFrames - 1));
  const auto lines = log.only("trace:");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "trace:received a frame\n"), kFrames);
  EXPECT_EQ(lines.size(), std::size_t(kFrames + 1));  // and the header's line: nothing failed
  auto painted = dlg.videoControl()->paintedFrame();
  ASSERT_NE(painted, nullptr);
  EXPECT_EQ(painted->pixelColor(0, 47), QColor(0, 0, 0));  // memory row 0, the bottom
}

// While the first picture waits for its paint, frames with a later one arriving behind them are
// decoded unseen; the last, with nothing behind it, is painted.
TEST_F(ViewerHostTest, FramesBehindAWaitingPictureAreDecodedUnseenAndTheLastIsPainted) {
  std::unique_ptr<lumora::Display> display;
  onWorker([&] {
    display = std::make_unique<lumora::Display>(
        lumora::DisplayEnvironment{host, trace, codec, writer, snapshotRequested, "10.0.0.5"});
    display->ApplyFormatHeader(payloadOf(testsupport::formatHeader(64, 48, 1)));
  });
  EXPECT_TRUE(host.pictureWanted());
  // Frames only need no waiting call: no event runs here until the pump below.
  display->ShowFrame(payloadOf(Bytes(600, 1)), true);
  EXPECT_FALSE(host.pictureWanted()) << "a picture waits for its paint";
  for (int n = 1; n < 5; ++n) display->ShowFrame(payloadOf(Bytes(600, 1)), true);
  EXPECT_EQ(codec.unseenFrames.load(), 4);
  display->ShowFrame(payloadOf(Bytes(600, 1)), false);
  EXPECT_EQ(codec.unseenFrames.load(), 4);
  pumpUntil([&] { return dlg.videoControl()->paintedSequence() == 5 && host.pictureWanted(); });
  EXPECT_EQ(dlg.videoControl()->paintedSequence(), 5u);
  EXPECT_TRUE(host.pictureWanted()) << "the paint settles once nothing newer waits";
  onWorker([&] { display.reset(); });
  const auto lines = log.only("trace:");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "trace:Decompress error\n"), 0);
}

TEST_F(ViewerHostTest, ExposeRepaintsTheLastFrame) {
  onWorker([&] {
    host.beginDrawing(8, 4);
    auto picture = host.lendPicture();
    picture->useDib(8, 4, true);
    std::ranges::fill(picture->dib(), std::uint8_t(0xC0));
    host.presentPicture(picture, 8, 4);
  });
  pumpUntil([&] { return dlg.videoControl()->paintedFrame() != nullptr; });
  QImage shot = dlg.videoControl()->grab(QRect(0, 0, 8, 4)).toImage();
  EXPECT_EQ(shot.pixelColor(3, 2), QColor(0xC0, 0xC0, 0xC0));
}

TEST_F(ViewerHostTest, MessageBoxIsOwnedByTheWindowAndTheWorkerWaitsForIt) {
  std::atomic<bool> returned{false};
  QString text, caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QWidget* owner = nullptr;
  bool workerWaited = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    text = box->text();
    caption = box->windowTitle();
    icon = box->icon();
    owner = box->parentWidget();
    workerWaited = !returned.load();
    box->button(QMessageBox::Ok)->click();
  });
  poll.start(5);
  onWorker([&] {
    host.showMessage("連線中斷");
    returned = true;
  });
  EXPECT_EQ(text, "連線中斷");
  EXPECT_EQ(caption, "Lumora");
  EXPECT_EQ(icon, QMessageBox::Warning);
  EXPECT_EQ(owner, &dlg);
  EXPECT_TRUE(workerWaited);
}

TEST_F(ViewerHostTest, ShutDownReleasesAWaitingMessageAndLaterCalls) {
  QTimer poll;
  bool closedBox = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) && !closedBox) {
      closedBox = true;
      host.shutDown();
    }
  });
  poll.start(5);
  onWorker([&] {
    host.showMessage("接收格式錯誤");
    // Everything after the shut-down returns at once, without the event loop's help.
    host.setTitle("not shown");
    host.sizeMainWindow(500, 500);
    host.showMessage("not shown either");
  });
  EXPECT_TRUE(closedBox);
  EXPECT_NE(dlg.windowTitle(), "not shown");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace lumora
