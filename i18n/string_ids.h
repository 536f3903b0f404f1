// The string ids: every text the setup shows is named by one of these numbers (0 to 95) and
// fetched with GetText (i18n/language.h). The numbers are shared by every language's table and
// must never be renumbered. Texts marked "not shown" exist in every table but no window of this
// product displays them.
#pragma once

namespace i18n {

// Replaced by the caller with a number of seconds ("%d"): the countdown and the time left.
inline constexpr wchar_t kSecondsPlaceholder[] = L"XXX";

inline constexpr int kStrClickToInstall = 0;            // install button
inline constexpr int kStrCustom = 1;                    // custom-options toggle
inline constexpr int kStrAccept = 2;                    // licence check box, before the link
inline constexpr int kStrLicenseAgreement = 3;          // licence link
inline constexpr int kStrDesktopShortcut = 4;           // option
inline constexpr int kStrStartMenuShortcut = 5;         // not shown
inline constexpr int kStrAutoRunOnStartup = 6;          // not shown
inline constexpr int kStrJoin = 7;                      // user-experience check box, before the link
inline constexpr int kStrExperienceProgram = 8;         // user-experience link
inline constexpr int kStrStartProduct = 9;              // finish button
inline constexpr int kStrConfirmQuitInstall = 10;       // not shown
inline constexpr int kStrOk = 11;                       // message box button
inline constexpr int kStrCancel = 12;                   // question box button
inline constexpr int kStrProductAlreadyRunning = 13;    // not shown
inline constexpr int kStrTryAgain = 14;                 // retry button
inline constexpr int kStrForceClose = 15;               // not shown
inline constexpr int kStrQuickLaunchIcon = 16;          // not shown
inline constexpr int kStrSelectFolder = 17;             // folder browser title
inline constexpr int kStrWhatsNew = 18;                 // not shown
inline constexpr int kStrYes = 19;                      // question box button
inline constexpr int kStrNo = 20;                       // question box button
inline constexpr int kStrInstalling = 21;               // not shown
inline constexpr int kStrAbort = 22;                    // elevation prompt button
inline constexpr int kStrConfirmUninstall = 23;         // uninstall page (large layout)
inline constexpr int kStrUninstall = 24;                // running-product prompt title
inline constexpr int kStrKeepConfiguration = 25;        // uninstall page option (large layout)
inline constexpr int kStrUninstalling = 26;             // uninstall progress
inline constexpr int kStrUninstallComplete = 27;        // uninstall end
inline constexpr int kStrFinish = 28;                   // uninstall finish look
inline constexpr int kStrRemoveConfiguration = 29;      // uninstall box option
inline constexpr int kStrConfirmRemoveProduct = 30;     // uninstall box text
inline constexpr int kStrWindowsXpUnsupported = 31;     // not shown
inline constexpr int kStrWindowsVistaUnsupported = 32;  // not shown
inline constexpr int kStrSystemUnsupported = 33;        // start-up check
inline constexpr int kStrInvalidInstallPath = 34;       // not shown
inline constexpr int kStrNotEnoughSpace = 35;           // free-space check
inline constexpr int kStrNeeds64BitSystem = 36;         // start-up check
inline constexpr int kStrWorksOn64BitOnly = 37;         // not shown
inline constexpr int kStrUninstallCommand = 38;         // not shown
inline constexpr int kStrUninstallSuffix = 39;          // shortcut description suffix
inline constexpr int kStrApplicationSuffix = 40;        // shortcut description suffix
inline constexpr int kStrOnlineSuffix = 41;             // not shown
inline constexpr int kStrHomepageSuffix = 42;           // shortcut description suffix
inline constexpr int kStrRestartPrompt = 43;            // restart notice
inline constexpr int kStrRestartNow = 44;               // finish button when a restart is needed
inline constexpr int kStrDownloadFailed = 45;           // failed page, names the maker's web site
inline constexpr int kStrSetupOutOfDate = 46;           // out-of-date box, names the maker's web site
inline constexpr int kStrDownloading = 47;              // not shown
inline constexpr int kStrCheckingData = 48;             // download page status line
inline constexpr int kStrGatheringDownloadInfo = 49;    // download page status line
inline constexpr int kStrOnlineShortcutName = 50;       // shortcut name
inline constexpr int kStrUninstallShortcutName = 51;    // shortcut name
inline constexpr int kStrLaunch = 52;                   // not shown
inline constexpr int kStrAutoInstallCountdown = 53;     // countdown, carries kSecondsPlaceholder
inline constexpr int kStrDownloadingSetupFile = 54;     // download page status line
inline constexpr int kStrStartWhenFinished = 55;        // option
inline constexpr int kStrOfficial = 56;                 // one word: replaces "official" in the version text
inline constexpr int kStrBuyNow = 57;                   // not shown
inline constexpr int kStrContinue = 58;                 // elevation prompt button
inline constexpr int kStrRemove = 59;                   // uninstall box button
inline constexpr int kStrMoreInfo = 60;                 // not shown
inline constexpr int kStrWhyUninstall = 61;             // uninstall feedback page (large layout)
inline constexpr int kStrReasonOther = 62;              // uninstall reasons (product lists) ...
inline constexpr int kStrReasonPrice = 63;
inline constexpr int kStrReasonCannotOpenFiles = 64;
inline constexpr int kStrReasonDifficultToUse = 65;
inline constexpr int kStrReasonJustUninstall = 66;
inline constexpr int kStrReasonConversion = 67;
inline constexpr int kStrReasonFunctions = 68;
inline constexpr int kStrReasonCannotDownload = 69;
inline constexpr int kStrReasonDownloadSpeed = 70;
inline constexpr int kStrAnswerCorvantaOffer = 71;  // answers beside the reasons (product lists) ...
inline constexpr int kStrAnswerRiverletOffer = 72;
inline constexpr int kStrAnswerUserGuide = 73;
inline constexpr int kStrAnswerHardwareAcceleration = 74;
inline constexpr int kStrProductRunning = 75;       // running-product prompt in uninstall mode
inline constexpr int kStrCloseInstances = 76;       // running-product prompt in uninstall mode
inline constexpr int kStrProductRunningAgain = 77;  // not shown
inline constexpr int kStrCloseInstancesAgain = 78;  // not shown
inline constexpr int kStrUninstallSucceeded = 79;   // uninstall end
inline constexpr int kStrUninstallFailed = 80;      // uninstall end
inline constexpr int kStrSecondsLeft = 81;          // time left (large layout), carries kSecondsPlaceholder
inline constexpr int kStrThanksForUsing = 82;       // finish page (large layout)
inline constexpr int kStrMoreApps = 83;             // finish page (large layout)
inline constexpr int kStrAppDownloadMedia = 84;     // recommended apps (product lists) ...
inline constexpr int kStrAppPlayMedia = 85;
inline constexpr int kStrAppEnhancePicture = 86;
inline constexpr int kStrAppBackupAndConvert = 87;
inline constexpr int kStrAppEnhanceAudio = 88;
inline constexpr int kStrElevationApprove = 89;   // elevation prompt
inline constexpr int kStrElevationSafe = 90;      // elevation prompt
inline constexpr int kStrElevationContinue = 91;  // elevation prompt
inline constexpr int kStrConfirmCancel = 92;      // cancel confirmation
// The names screen readers announce for the picture-only buttons (never drawn).
inline constexpr int kStrMinimizeName = 93;  // minimize button
inline constexpr int kStrCloseName = 94;     // close buttons of the window and the boxes
inline constexpr int kStrBrowseName = 95;    // folder button of the custom-options panel
// Texts of the keyboard and screen-reader use of the setup window.
inline constexpr int kStrCountdownStopped = 96;   // status line once a key has stopped the countdown
inline constexpr int kStrInstallingProduct = 97;  // the installer's progress bar's name (never drawn)
inline constexpr int kStrInstallFolderName = 98;  // the install-path box's name (never drawn)
inline constexpr int kStrWindowTitle = 99;        // the setup window's title (task bar, screen readers)

inline constexpr int kStringIdCount = 100;

}  // namespace i18n
