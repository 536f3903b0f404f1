// Ids of the skin pictures (resource type "PNG") and the dialog templates of the skinned
// windows. The pictures are made by tools/skin-generator; their sizes are the sizes the
// windows draw them at.
#pragma once

#include "platform/gui_window.h"

namespace ui {

// Setup window.
inline constexpr int kBmpProductOnWhite = 132;   // 311 × 311, the emblem on white
inline constexpr int kBmpProductFinished = 133;  // 311 × 311, the emblem on #7E2342
inline constexpr int kBmpLogoOnWhite = 138;      // 197 × 44
inline constexpr int kBmpLogoOnColor = 139;      // 197 × 44
inline constexpr int kBmpCloseNormal = 140;      // 17 × 21, on white
inline constexpr int kBmpClosePressed = 142;     // 17 × 21
inline constexpr int kBmpCloseHover = 143;       // 17 × 21
inline constexpr int kBmpMinimizeNormal = 144;   // 17 × 21, on white
inline constexpr int kBmpMinimizePressed = 146;
inline constexpr int kBmpMinimizeHover = 147;
inline constexpr int kBmpCloseOnColor = 148;  // 17 × 21, on the coloured background
inline constexpr int kBmpMinimizeOnColor = 149;
inline constexpr int kBmpMinimizeOnColorPressed = 150;
inline constexpr int kBmpMinimizeOnColorHover = 151;
inline constexpr int kBmpBar = 155;         // 602 × 10
inline constexpr int kBmpBarTrack = 156;    // 602 × 10
inline constexpr int kBmpCheckEmpty = 157;  // 14 × 14
inline constexpr int kBmpCheckEmptyHover = 158;
inline constexpr int kBmpCheckChecked = 159;
inline constexpr int kBmpCheckCheckedHover = 160;
inline constexpr int kBmpChevronDownLight = 165;  // 14 × 8
inline constexpr int kBmpChevronDownDark = 166;
inline constexpr int kBmpChevronUpLight = 167;
inline constexpr int kBmpChevronUpDark = 168;
inline constexpr int kBmpFolderPressed = 169;  // 29 × 26
inline constexpr int kBmpFolderHover = 170;
inline constexpr int kBmpFolderNormal = 171;
inline constexpr int kBmpProductFaded = 182;     // 311 × 311
inline constexpr int kBmpProductDone = 183;      // 311 × 311, the second look of the clock wipe
inline constexpr int kBmpDot = 184;              // 9 × 9
inline constexpr int kBmpColorBackground = 185;  // 622 × 405
inline constexpr int kBmpAltLogoOnWhite = 187;
inline constexpr int kBmpAltLogoOnColor = 188;
inline constexpr int kBmpProduct = 190;          // 311 × 311, the first look of the clock wipe
inline constexpr int kBmpWhiteBackground = 191;  // 622 × 405

// Message boxes.
inline constexpr int kBmpBoxButtonHover = 174;    // 100 × 32
inline constexpr int kBmpBoxWarning = 175;        // 30 × 30
inline constexpr int kBmpBoxButtonNormal = 176;   // 100 × 32
inline constexpr int kBmpBoxButtonPressed = 177;  // 100 × 32
inline constexpr int kBmpBoxCloseHover = 178;     // 17 × 21, on the title bar
inline constexpr int kBmpBoxCloseNormal = 179;
inline constexpr int kBmpBoxClosePressed = 180;
inline constexpr int kBmpBoxQuestion = 192;              // 52 × 52
inline constexpr int kBmpUninstallButtonDisabled = 302;  // 100 × 32
inline constexpr int kBmpUninstallButtonPressed = 303;
inline constexpr int kBmpUninstallButtonHover = 304;
inline constexpr int kBmpUninstallButtonNormal = 305;

// Dialog templates: empty caption-less pop-ups that OnInitDialog sizes from the design size.
inline const platform::DialogTemplate kSetupDialogTemplate{130, 414, 230, false, true, L""};
inline const platform::DialogTemplate kMessageBoxTemplate{173, 311, 177, false, true, L""};

}  // namespace ui
