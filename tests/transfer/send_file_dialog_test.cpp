// The transfer's windows on Qt's offscreen platform: the progress window's layout, and whole
// transfers driven through the Open dialog and the message boxes as a user would.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "loopback_listener.h"
#include "lumora/app/qt/qt_transfer_host.h"
#include "lumora/app/qt/send_file.h"
#include "lumora/app/qt/send_file_dlg.h"
#include "lumora/platform/linux/linux_platform.h"

namespace lumora {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Polls `step` on the user-interface thread until it returns true or `scope` goes.
void whenReady(QObject& scope, std::function<bool()> step) {
  auto* timer = new QTimer(&scope);
  QObject::connect(timer, &QTimer::timeout, [timer, step] {
    if (step()) timer->deleteLater();
  });
  timer->start(10);
}

template <typename T>
T* activeModal() {
  return qobject_cast<T*>(QApplication::activeModalWidget());
}

using testsupport::LoopbackListener;

// Types `path` into the Open dialog's file name field as soon as the dialog is up, and accepts.
// (Selecting through the dialog's folder view would wait for its background listing.)
void chooseInOpenDialog(QObject& scope, const std::string& path) {
  whenReady(scope, [path] {
    auto* d = activeModal<QFileDialog>();
    auto* name = d ? d->findChild<QLineEdit*>("fileNameEdit") : nullptr;
    if (!name) return false;
    name->setText(QString::fromStdString(path));
    static_cast<QDialog*>(d)->accept();
    return true;
  });
}

std::string tempFile(const std::string& name, const std::string& content) {
  fs::path dir = fs::temp_directory_path() / ("send-file-dlg-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << content;
  return (dir / name).string();
}

TEST(CSendFileDlg, LayoutOfTheProgressWindow) {
  QWidget owner;
  CSendFileDlg dialog(&owner);
  dialog.m_strFile = "/tmp/some/file.bin";
  dialog.OnInitDialog();
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "傳送檔案");
  EXPECT_EQ(dialog.pathField()->text(), "/tmp/some/file.bin");
  EXPECT_TRUE(dialog.pathField()->isReadOnly());
  EXPECT_TRUE(dialog.pathField()->isVisible());
  EXPECT_TRUE(dialog.m_progress->isVisible());
  EXPECT_FALSE(dialog.m_progress->isTextVisible());

  QStringList labels;
  for (auto* label : dialog.findChildren<QLabel*>()) labels << label->text();
  EXPECT_TRUE(labels.contains("檔案:"));
  EXPECT_TRUE(labels.contains("進度:"));
  EXPECT_EQ(labels.size(), 2);
  auto* cancel = dialog.findChild<QPushButton*>("control2");
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->text(), "取消");
  EXPECT_TRUE(cancel->isVisible());
  EXPECT_FALSE(dialog.findChild<QPushButton*>("control1")->isVisible());
  // 取消 is the one visible button: the page's OK and Cancel would only repeat it.
  int visibleButtons = 0;
  for (auto* button : dialog.findChildren<QPushButton*>()) visibleButtons += button->isVisible();
  EXPECT_EQ(visibleButtons, 1);

  // No visible control overlaps another; all lie inside the window, on the page's grey.
  QList<QWidget*> controls;
  for (auto* w : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w->isVisible() && w->objectName() != "CSendFileDlg") controls << w;
  EXPECT_EQ(controls.size(), 5);
  for (int i = 0; i < controls.size(); ++i) {
    EXPECT_TRUE(dialog.rect().contains(controls[i]->geometry())) << i;
    for (int j = i + 1; j < controls.size(); ++j)
      EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
          << controls[i]->objectName().toStdString() << " and "
          << controls[j]->objectName().toStdString();
  }

  // Nothing lies over the path or the progress bar: they are drawn after the page.
  for (QWidget* w :
       {static_cast<QWidget*>(dialog.pathField()), static_cast<QWidget*>(dialog.m_progress)}) {
    QPoint centre = w->geometry().center();
    EXPECT_EQ(dialog.childAt(centre), w) << w->objectName().toStdString();
  }

  bool stopped = false;
  dialog.onStopRequested = [&] { stopped = true; };
  cancel->click();
  EXPECT_TRUE(stopped);
}

class OnSendFileTest : public ::testing::Test {
 protected:
  QObject scope;  // owns the test's pollers
  QWidget mainWindow;
  LoopbackListener listener;
  PlatformSet platform = makeLinuxPlatformSet();
  SendFileServices services() {
    SendFileServices s;
    s.caption = "Lumora";
    s.commandLineText = "127.0.0.1";
    s.port = listener.port();
    s.makeOutboundNetwork = platform.makeOutboundNetwork;
    s.makeFileSource = platform.makeFileSource;
    return s;
  }
};

TEST_F(OnSendFileTest, CancelledOpenDialogMakesNoConnectionAndNoProgressWindow) {
  bool sawProgress = false;
  whenReady(scope, [&] {
    if (auto* d = activeModal<QFileDialog>()) {
      d->reject();
      return true;
    }
    return false;
  });
  SendFileServices s = services();
  s.watch = [&](QtTransferHost* host) {
    if (host)
      whenReady(scope, [&, host] {
        sawProgress |= host->progressWindow() != nullptr;
        return false;
      });
  };
  RunFileTransfer(mainWindow, s);
  EXPECT_FALSE(sawProgress);
  EXPECT_FALSE(listener.connectionWaiting());
}

TEST_F(OnSendFileTest, ChosenFileArrivesWhileTheProgressWindowIsShown) {
  // Larger than the socket buffers: the transfer cannot end before the server reads, and the
  // server reads only once the progress window has been seen.
  const std::string content(32 << 20, 'k');
  const std::string path = tempFile("upload.bin", content);
  std::promise<void> progressSeen;
  auto received = std::async(std::launch::async, [&] {
    progressSeen.get_future().wait_for(10s);
    return testsupport::receiveAll(listener.accept());
  });
  chooseInOpenDialog(scope, path);
  QString shownPath;
  SendFileServices s = services();
  s.watch = [&](QtTransferHost* host) {
    if (!host) return;
    whenReady(scope, [&, host] {
      if (CSendFileDlg* p = host->progressWindow(); p && p->isVisible()) {
        shownPath = p->pathField()->text();
        progressSeen.set_value();
        return true;
      }
      return false;
    });
  };
  RunFileTransfer(mainWindow, s);
  ASSERT_EQ(received.wait_for(10s), std::future_status::ready);
  std::string wire = received.get();
  ASSERT_EQ(wire.size(), 104 + content.size());
  EXPECT_EQ(wire.substr(4, 10), std::string("upload.bin"));
  EXPECT_TRUE(wire.compare(104, std::string::npos, content) == 0);
  EXPECT_EQ(shownPath.toStdString(), path);
}

TEST_F(OnSendFileTest, RefusedConnectionIsToldWhileTheProgressWindowIsUp) {
  const std::string path = tempFile("refused.bin", "abc");
  std::uint16_t deadPort;
  {
    LoopbackListener gone;
    deadPort = gone.port();
  }
  QString message;
  bool progressVisible = false;
  chooseInOpenDialog(scope, path);
  whenReady(scope, [&] {
    if (auto* box = activeModal<QMessageBox>()) {
      message = box->text();
      progressVisible = box->parentWidget() && box->parentWidget()->isVisible();
      box->accept();
      return true;
    }
    return false;
  });
  SendFileServices s = services();
  s.port = deadPort;
  RunFileTransfer(mainWindow, s);
  EXPECT_EQ(message, "連線失敗");
  EXPECT_TRUE(progressVisible);
}

}  // namespace
}  // namespace lumora
