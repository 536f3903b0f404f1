// The installer launch's place holder: a setup built without the launch downloads the full
// installer and stops there. The launch replaces this file.
#include "installer/online/setup/setup_dlg.h"

namespace setup {

void SetupDlg::LaunchInstaller() {}

}  // namespace setup
