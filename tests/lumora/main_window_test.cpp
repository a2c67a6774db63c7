// The main window and the about box on Qt's offscreen platform.
#include <gtest/gtest.h>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <vector>

#include "lumora/app/qt/about_dlg.h"
#include "lumora/app/qt/lumora_app.h"
#include "lumora/app/qt/lumora_dlg.h"

namespace lumora {
namespace {

// Windows' conversion, rounded half away from zero.
int toPixels(int du, int base, int divisor) {
  // Scales by base, then divides, then rounds half away from zero: 50 units at base 6 over 4 give
  // 75 pixels, and -2 units give -3.0, so -3.
  double v = double(du) * base / divisor;
  return int(v >= 0 ? v + 0.5 : v - 0.5);
}

QRect fromDialogUnits(const QFont& font, int x, int y, int w, int h) {
  QFontMetrics m(font);
  // The 52 letters' total advance divided by 26 is twice the mean letter width, and (x + 1) / 2
  // rounds it: a total of 312 gives 12, then 6 pixels.
  int cw = (m.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) /
           2,
      ch = m.height();
  // Horizontal values scale by a quarter of the mean letter width and vertical ones by an eighth
  // of the font height: width 50 with a width base of 6 becomes 75 pixels.
  return QRect(toPixels(x, cw, 4), toPixels(y, ch, 8), toPixels(w, cw, 4), toPixels(h, ch, 8));
}

// The flag and the counter are declared before dlg because members are built in declaration order,
// and dlg's constructor takes the flag by name and a lambda that increments the counter.
struct MainWindowTest : ::testing::Test {
  std::atomic<bool> snapshotRequested{false};
  int receiveThreadStarts = 0;
  lumora::CLumoraDlg dlg{snapshotRequested, [this](lumora::CLumoraDlg&) { ++receiveThreadStarts; }};

  // OnInitDialog builds the controls first; show() is needed because a child's isVisible() stays
  // false while its window is hidden.
  void SetUp() override {
    dlg.OnInitDialog();
    dlg.show();
  }
};

TEST_F(MainWindowTest, ControlsAreLaidOutWithTheirTextsAndVisibility) {
  struct Row {
    int id;
    const char* text;
    int x, y, w, h;
    bool visible;
  };
  // The rectangles are in dialog units, not pixels; controls 1 and 2 exist but must stay hidden,
  // and the video control's x of -2 checks rounding below zero.
  const Row rows[] = {
      {1, "確定", 73, 90, 50, 16, false},         {2, "取消", 62, 25, 50, 16, false},
      {1000, nullptr, -2, 16, 128, 95, true},     {1001, "擷取畫面(&S)", 0, 0, 50, 14, true},
      {1002, "最上層顯示", 7, 32, 56, 10, false}, {1004, "傳送檔案(&S)", 51, 0, 50, 14, true},
  };
  EXPECT_EQ(dlg.windowTitle(), "Lumora");
  EXPECT_EQ(dlg.font().pointSize(), 8);
  // The whole window measures 119 by 105 dialog units, placed at the screen's origin.
  QRect client = fromDialogUnits(dlg.font(), 0, 0, 119, 105);
  EXPECT_EQ(dlg.size(), client.size());
  EXPECT_EQ(dlg.pos(), QPoint(0, 0));
  for (const Row& r : rows) {
    SCOPED_TRACE("control " + std::to_string(r.id));
    QWidget* w = dlg.control(r.id);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), fromDialogUnits(dlg.font(), r.x, r.y, r.w, r.h));
    EXPECT_EQ(w->isVisible(), r.visible);
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      ASSERT_NE(r.text, nullptr);
      EXPECT_EQ(b->text(), QString::fromUtf8(r.text));
    }
  }
  auto* ok = qobject_cast<QPushButton*>(dlg.control(1));
  EXPECT_TRUE(ok->isDefault());
  EXPECT_TRUE(qobject_cast<QPushButton*>(dlg.control(1001))->isFlat());
  EXPECT_TRUE(qobject_cast<QPushButton*>(dlg.control(1004))->isFlat());
  // OnInitDialog runs the start callback given to the constructor exactly once.
  EXPECT_EQ(receiveThreadStarts, 1);
}

TEST_F(MainWindowTest, VideoControlIsBlackAndIconHasThreeSizes) {
  // grab() paints the control into an image even on the offscreen platform, so its centre pixel
  // shows what the control draws.
  QImage shot = dlg.control(1000)->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(Qt::black));
  auto sizes = dlg.windowIcon().availableSizes();
  for (int s : {48, 32, 16}) EXPECT_TRUE(sizes.contains(QSize(s, s))) << s;
}

TEST_F(MainWindowTest, MenuItemTogglesAlwaysOnTopWithItsCheckMark) {
  ASSERT_NE(dlg.topMostItem(), nullptr);
  EXPECT_EQ(dlg.topMostItem()->text(), "最上層顯示(&T)");
  EXPECT_TRUE(dlg.isTopMost());
  EXPECT_TRUE(dlg.topMostItem()->isChecked());
  EXPECT_TRUE(dlg.m_bTopMost);
  EXPECT_TRUE(dlg.m_checkTopMost->isChecked());

  // Each trigger flips the window's state, the item's check mark and m_bTopMost together, and the
  // window must still be shown after its flags change.
  dlg.topMostItem()->trigger();
  EXPECT_FALSE(dlg.isTopMost());
  EXPECT_FALSE(dlg.topMostItem()->isChecked());
  EXPECT_FALSE(dlg.m_bTopMost);
  EXPECT_TRUE(dlg.isVisible());

  dlg.topMostItem()->trigger();
  EXPECT_TRUE(dlg.isTopMost());
  EXPECT_TRUE(dlg.topMostItem()->isChecked());
  EXPECT_TRUE(dlg.m_bTopMost);
  // The menu command leaves the check box alone.
  EXPECT_TRUE(dlg.m_checkTopMost->isChecked());
}

TEST_F(MainWindowTest, MenuHoldsTheReconnectAndRecordItemsThenTheAboutItemThenTheTopMostItem) {
  QStringList texts;
  for (QAction* a : dlg.systemMenu()->actions())
    texts << (a->isSeparator() ? QString("-") : a->text());
  EXPECT_EQ(texts, (QStringList{"自動重新連線(&C)", "錄影(&R)", "-", "關於 Lumora(&A)...", "-",
                                "最上層顯示(&T)"}));
}

// The record item and the key R each turn recording; the check mark, the title's suffix and the
// video's mark follow, and a failure's showRecording(false) takes all three away.
TEST(MainWindowRecord, ItemAndKeyTurnItAndTheMarksFollow) {
  std::atomic<bool> snapshotRequested{false};
  lumora::CLumoraDlg window(snapshotRequested, {});
  std::vector<bool> turns;
  window.onRecordingChanged = [&](bool on) { turns.push_back(on); };
  window.OnInitDialog();
  window.setStreamTitle(QString::fromUtf8("遠端影像: 10.0.0.5"));
  QAction* item = window.recordItem();
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isCheckable());
  EXPECT_FALSE(item->isChecked());
  // Checks the three marks together: the item's check, the video control's mark and the title
  // suffix.
  auto shows = [&](bool on) {
    EXPECT_EQ(item->isChecked(), on);
    EXPECT_EQ(window.videoControl()->recordingMark(), on);
    EXPECT_EQ(window.windowTitle(),
              QString::fromUtf8(on ? "遠端影像: 10.0.0.5 [錄影]" : "遠端影像: 10.0.0.5"));
  };
  item->trigger();
  shows(true);
  // One event object is sent twice; each press flips recording again.
  QKeyEvent r(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, "r");
  QCoreApplication::sendEvent(&window, &r);
  shows(false);
  QCoreApplication::sendEvent(&window, &r);
  shows(true);
  // A new title from the stream keeps the suffix while recording.
  window.setStreamTitle(QString::fromUtf8("遠端影像: 10.0.0.5"));
  shows(true);
  // A state set from outside moves the marks but is not reported back, so turns keeps only the
  // three user turns.
  window.showRecording(false);
  shows(false);
  EXPECT_EQ(turns, (std::vector<bool>{true, false, true}));
}

// The reconnect item: checkable, as the window was told at its start, and each turn reaches the
// session's switch.
TEST(MainWindowReconnect, ItemStartsAsToldAndEachTurnIsPassedOn) {
  // Runs once with reconnect off at start and once with it on; the callback must fire only for
  // triggers, never for the initial state.
  for (bool atStart : {false, true}) {
    SCOPED_TRACE(atStart ? "on at start" : "off at start");
    std::atomic<bool> snapshotRequested{false};
    lumora::CLumoraDlg window(snapshotRequested, {});
    std::vector<bool> turns;
    window.reconnectAtStart = atStart;
    window.onReconnectChanged = [&](bool on) { turns.push_back(on); };
    window.OnInitDialog();
    QAction* item = window.reconnectItem();
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isCheckable());
    EXPECT_EQ(item->isChecked(), atStart);
    EXPECT_TRUE(turns.empty()) << "the start state was passed on as a turn";
    item->trigger();
    item->trigger();
    EXPECT_EQ(turns, (std::vector<bool>{!atStart, atStart}));
  }
}

// Runs `command` and reports the modal dialog that it opened, closing it by its OK button.
struct OpenedBox {
  bool opened = false;
  QString title;
  QStringList labels;
};
// The command blocks while its modal box is open, so the 5 ms timer fires inside the box's own
// event loop, records the box and clicks its OK button to let the command return.
OpenedBox runAndCloseModal(const std::function<void()>& command) {
  OpenedBox seen;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* about = dynamic_cast<lumora::CAboutDlg*>(modal);
    if (!about) return;
    seen.opened = true;
    seen.title = about->windowTitle();
    for (auto* l : about->findChildren<QLabel*>())
      if (!l->text().isEmpty()) seen.labels << l->text();
    about->findChild<QPushButton*>("control1")->click();
  });
  poll.start(5);
  command();
  // A command that opened nothing returns at once; give a stray box the chance to show.
  QTimer::singleShot(30, [] {});
  // Processes events for up to 50 ms after the command, so a box opened late is still seen by the
  // poll before the timer is destroyed on return.
  QApplication::processEvents(QEventLoop::AllEvents, 50);
  return seen;
}

TEST_F(MainWindowTest, CommandsSixteenToThirtyOneOpenTheAboutBox) {
  // Every command from 16 to 31 opens the about box; 15, 32 and 102 must not.
  for (unsigned command = 16; command <= 31; ++command) {
    SCOPED_TRACE(command);
    OpenedBox seen = runAndCloseModal([&] { dlg.OnSysCommand(command); });
    EXPECT_TRUE(seen.opened);
    EXPECT_EQ(seen.title, "關於 Lumora");
    EXPECT_TRUE(seen.labels.contains("Lumora 1.0 版"));
  }
  for (unsigned command : {15u, 32u, 102u}) {
    SCOPED_TRACE(command);
    EXPECT_FALSE(runAndCloseModal([&] { dlg.OnSysCommand(command); }).opened);
  }
  // 102 above toggled the state; it is not the about box's business.
  EXPECT_FALSE(dlg.m_bTopMost);
}

TEST_F(MainWindowTest, SnapshotTriggersOnlySetTheRequest) {
  EXPECT_FALSE(snapshotRequested.load());
  qobject_cast<QPushButton*>(dlg.control(1001))->click();
  EXPECT_TRUE(snapshotRequested.load());
  snapshotRequested = false;
  // A left double-click on the video control also sets the request; the send-file button at 1004
  // must not.
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(dlg.control(1000), &dbl);
  EXPECT_TRUE(snapshotRequested.load());
  snapshotRequested = false;
  qobject_cast<QPushButton*>(dlg.control(1004))->click();
  EXPECT_FALSE(snapshotRequested.load());
}

// The hidden check box changes only the window's state: m_bTopMost and the menu item stay checked.
TEST_F(MainWindowTest, HiddenCheckBoxSwitchesTheWindowButNotTheMenuState) {
  dlg.m_checkTopMost->click();
  EXPECT_FALSE(dlg.m_checkTopMost->isChecked());
  EXPECT_FALSE(dlg.isTopMost());
  EXPECT_TRUE(dlg.m_bTopMost);
  EXPECT_TRUE(dlg.topMostItem()->isChecked());
  dlg.m_checkTopMost->click();
  EXPECT_TRUE(dlg.isTopMost());
  EXPECT_TRUE(dlg.m_bTopMost);
}

// With startSockets reporting failure, InitInstance shows a warning box and returns false; the
// poll runs inside that box's loop, records its text, title and icon, closes it, and watches for
// any main window among the top-level widgets.
TEST(Application, SocketSupportFailureShowsTheMessageAndNoWindow) {
  lumora::AppServices services;
  services.caption = "Lumora";
  services.platform.startSockets = [] { return false; };
  lumora::CLumoraApp app(services);
  QString text, title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  bool mainWindowSeen = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (dynamic_cast<lumora::CLumoraDlg*>(w)) mainWindowSeen = true;
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      text = box->text();
      title = box->windowTitle();
      icon = box->icon();
      box->button(QMessageBox::Ok)->click();
    }
  });
  poll.start(5);
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(text, "Windows 通訊端安裝失敗。");
  EXPECT_EQ(title, "Lumora");
  EXPECT_EQ(icon, QMessageBox::Warning);
  EXPECT_FALSE(mainWindowSeen);
  EXPECT_EQ(app.mainWindow(), nullptr);
}

TEST(Application, CloseRequestDuringTheStartUpFailureMessageEndsIt) {
  lumora::AppServices services;
  services.caption = "Lumora";
  services.platform.startSockets = [] { return false; };
  lumora::CLumoraApp app(services);
  bool boxSeen = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxSeen = true;
      // Nothing clicks the box here; InitInstance returning at all shows the close request ended
      // the box.
      app.requestClose();  // as SIGTERM does
    }
  });
  poll.start(5);
  EXPECT_FALSE(app.InitInstance());
  EXPECT_TRUE(boxSeen);
}

}  // namespace
}  // namespace lumora
