// The setup window object: the one main window of the program and the controller of the
// installation. Created once by the entry function and never destroyed, so threads that still
// run when the window ends keep a valid object.
//
// The window itself (its pages, controls and the install controller) is not part of this
// build yet: the object exists so that the start-up sequence owns and hands over the real
// thing the same way once it arrives.
#pragma once

#include "ui/common_dlg.h"

namespace setup {

// A skinned dialog (its pages and controls come with the window itself).
class SetupDlg : public ui::CommonDlg {
 public:
  SetupDlg() = default;
};

// Quillar's setup window.
class QuillarSetupDlg : public SetupDlg {};

// Owns at most one setup window object: storing a new object destroys the previous one (when
// different); Release hands the pointer back and clears the holder without destroying it.
class SetupDlgHolder {
 public:
  SetupDlgHolder() = default;
  ~SetupDlgHolder() { Reset(nullptr); }
  SetupDlgHolder(const SetupDlgHolder&) = delete;
  SetupDlgHolder& operator=(const SetupDlgHolder&) = delete;

  void Reset(SetupDlg* dlg) {
    if (dlg != dlg_) delete dlg_;
    dlg_ = dlg;
  }
  SetupDlg* Release() {
    SetupDlg* dlg = dlg_;
    dlg_ = nullptr;
    return dlg;
  }
  SetupDlg* Get() const { return dlg_; }

 private:
  SetupDlg* dlg_ = nullptr;
};

}  // namespace setup
