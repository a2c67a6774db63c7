// The receive thread's user-interface effects carried out on the Qt user-interface thread:
// each call is queued to the main window and waited for (message boxes until dismissed);
// pictures go to the video control without waiting, converted there when painted. shutDown() ends
// all of that at once. Threading: the ViewerHost calls on the receive thread, presentPicture and
// showMessage also on the decode worker that publishes a frame (never two at once); shutDown()
// on the user-interface thread.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>

#include "lumora/app/qt/ui_calls.h"
#include "lumora/core/viewer_host.h"

namespace lumora {

class CLumoraDlg;

class QtViewerHost : public ViewerHost {
 public:
  QtViewerHost(CLumoraDlg& dialog, QString caption);
  ~QtViewerHost() override;

  void setTitle(const std::string& title) override;
  void showMessage(const std::string& text) override;
  void moveVideoControl(int x, int y, int width, int height) override;
  void sizeMainWindow(int outerWidth, int outerHeight) override;
  bool beginDrawing(int width, int height) override;
  void endDrawing() override;
  std::shared_ptr<DecodedPicture> lendPicture() override;
  bool presentPicture(std::shared_ptr<DecodedPicture> picture, int width, int height) override;
  bool pictureWanted() override;
  void showStatus(const std::string& text) override;
  void recordingFailed(const std::string& text) override;

  // Closes an open message box and makes every waiting and later call return at once.
  void shutDown();

 private:
  CLumoraDlg& dialog_;
  QString caption_;
  UiCalls ui_;
  QPointer<QMessageBox> openBox_;       // user-interface thread only
  QPointer<QMessageBox> recordingBox_;  // the last recording failure's box, not waited for
  int drawingWidth_ = 0;                // the prepared drawing size; 0 when none
  int drawingHeight_ = 0;
};

}  // namespace lumora
