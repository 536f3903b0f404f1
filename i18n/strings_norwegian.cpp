// Norwegian (Bokmål) texts.
//
// The table has no pairs for the configuration option, text and button of the uninstall box,
// the setup-file download line, the buy and continue buttons, the running-product prompt and
// the uninstall failure (ids 29, 30, 54, 57, 58, 59, 75, 76, 80): those show the English texts.
#include "i18n/language_table.h"
#include "i18n/string_ids.h"

namespace i18n {
namespace {

// Each pair maps a string id to its Bokmål wide text, and the compiler joins adjacent L literals
// inside one entry into one string. __PRODUCT_NAME__, __WEB_SITE__ and XXX are kept as written.
// Some texts repeat under different ids: kStrCancel and kStrAbort are both Avbryt, and
// kStrUninstallCommand and kStrUninstall are both Avinstaller, so editing one leaves the other as
// it was. The suffixes begin with a space and a dash. kStrLicenseAgreement, kStrExperienceProgram
// and kStrOfficial start in lower case and read as fragments rather than whole labels. kStrLaunch
// stays in English.
constexpr LanguageString kNorwegian[] = {
    {kStrClickToInstall, L"Installering"},
    {kStrCustom, L"Tilpass"},
    {kStrAccept, L"Godta"},
    {kStrLicenseAgreement, L"lisensavtalen"},
    {kStrDesktopShortcut, L"Opprett en snarvei på skrivebordet"},
    {kStrStartMenuShortcut, L"Opprett en snarvei i Start-menyen"},
    {kStrAutoRunOnStartup, L"Kjør automatisk ved oppstart av systemet"},
    {kStrJoin, L"Bli med"},
    {kStrExperienceProgram, L"i programmet for forbedring av brukeropplevelsen"},
    {kStrStartProduct, L"Start __PRODUCT_NAME__"},
    {kStrConfirmQuitInstall, L"Er du sikker på at du vil avslutte installeringen av __PRODUCT_NAME__?"},
    {kStrOk, L"OK"},
    {kStrCancel, L"Avbryt"},
    {kStrProductAlreadyRunning,
     L"Installeringen kan ikke fortsette fordi __PRODUCT_NAME__ allerede kjører. Lukk programmet for å prøve igjen, "
     L"eller tving det til å lukkes."},
    {kStrTryAgain, L"Prøv igjen"},
    {kStrForceClose, L"Tving lukking"},
    {kStrQuickLaunchIcon, L"Opprett et hurtigstartikon"},
    {kStrSelectFolder, L"Velg en mappe fra listen nedenfor, og klikk deretter OK."},
    {kStrWhatsNew, L"Nyheter"},
    {kStrYes, L"Ja"},
    {kStrNo, L"Nei"},
    {kStrInstalling, L"Installerer..."},
    {kStrAbort, L"Avbryt"},
    {kStrConfirmUninstall, L"Er du sikker på at du vil avinstallere?"},
    {kStrUninstall, L"Avinstaller"},
    {kStrKeepConfiguration, L"Behold mine personlige innstillinger."},
    {kStrUninstalling, L"Avinstallerer..."},
    {kStrUninstallComplete, L"Avinstalleringen er fullført! Takk for støtten!"},
    {kStrFinish, L"Fullfør"},
    {kStrWindowsXpUnsupported, L"Windows XP støttes ikke lenger."},
    {kStrWindowsVistaUnsupported, L"Windows Vista støttes ikke lenger."},
    {kStrSystemUnsupported, L"__PRODUCT_NAME__ støtter ikke operativsystemet ditt."},
    {kStrInvalidInstallPath, L"Installeringsbanen er ugyldig."},
    {kStrNotEnoughSpace, L"Det er ikke nok ledig plass på den valgte stasjonen."},
    {kStrNeeds64BitSystem,
     L"Oi! Denne versjonen av __PRODUCT_NAME__ fungerer bare på 64-biters operativsystemer. Last ned og installer "
     L"32-biters-versjonen."},
    {kStrWorksOn64BitOnly, L"__PRODUCT_NAME__ fungerer foreløpig bare på 64-biters Windows."},
    {kStrUninstallCommand, L"Avinstaller"},
    {kStrUninstallSuffix, L" - Avinstaller"},
    {kStrApplicationSuffix, L" - Program"},
    {kStrOnlineSuffix, L" - Online"},
    {kStrHomepageSuffix, L" - Hjemmeside"},
    {kStrRestartPrompt, L"Du må starte datamaskinen på nytt for å installere den nye versjonen. Vil du fortsette?"},
    {kStrRestartNow, L"Start på nytt nå"},
    {kStrDownloadFailed,
     L"Nedlastingen mislyktes. Prøv igjen, eller last ned offline-installeringsprogrammet fra __WEB_SITE__."},
    {kStrSetupOutOfDate,
     L"Det nettbaserte installeringsprogrammet er utdatert. Last ned den nyeste versjonen fra __WEB_SITE__."},
    {kStrDownloading, L"Laster ned..."},
    {kStrCheckingData, L"Kontrollerer data, vent litt..."},
    {kStrGatheringDownloadInfo, L"Henter nedlastingsinformasjon..."},
    {kStrOnlineShortcutName, L"__PRODUCT_NAME__ Online"},
    {kStrUninstallShortcutName, L"Avinstaller __PRODUCT_NAME__"},
    {kStrLaunch, L"Launch"},
    {kStrAutoInstallCountdown, L"Installeringen starter automatisk om XXX sekunder."},
    {kStrStartWhenFinished, L"Start __PRODUCT_NAME__ når installeringen er fullført"},
    {kStrOfficial, L"offisiell"},
    {kStrMoreInfo, L"Mer informasjon..."},
    {kStrWhyUninstall, L"Kan du fortelle oss hvorfor du vil avinstallere programmet?"},
    {kStrReasonOther, L"Annet"},
    {kStrReasonPrice, L"Prisen er ikke rimelig."},
    {kStrReasonCannotOpenFiles, L"Det kan ikke åpne platene/videofilene."},
    {kStrReasonDifficultToUse, L"Det er vanskelig å bruke."},
    {kStrReasonJustUninstall, L"Jeg vil bare avinstallere programmet."},
    {kStrReasonConversion, L"Jeg er ikke fornøyd med konverteringshastigheten/videokvaliteten."},
    {kStrReasonFunctions, L"Funksjonene er ikke som forventet."},
    {kStrReasonCannotDownload, L"Jeg kan ikke laste ned videoene."},
    {kStrReasonDownloadSpeed, L"Jeg er ikke fornøyd med nedlastingshastigheten for videoer."},
    {kStrAnswerCorvantaOffer, L"Vi gir deg 30 % rabatt på Corvanta All-In-One Lifetime Gift."},
    {kStrAnswerRiverletOffer, L"Vi gir deg 30 % rabatt på Riverlet All-In-One Lifetime Gift."},
    {kStrAnswerUserGuide, L"Brukerveiledningen tar deg gjennom alt trinn for trinn."},
    {kStrAnswerHardwareAcceleration,
     L"Vi støtter konvertering med maskinvareakselerasjon fra NVIDIA/Intel/AMD. Kan du fortelle oss hvilken "
     L"maskinvarekonfigurasjon du har?"},
    {kStrProductRunningAgain, L"Avinstalleringen har oppdaget at __PRODUCT_NAME__ kjører."},
    {kStrCloseInstancesAgain,
     L"Lukk alle forekomster av programmet nå, og klikk deretter OK for å fortsette eller Avbryt for å avslutte."},
    {kStrUninstallSucceeded, L"Avinstalleringen var vellykket!"},
    {kStrSecondsLeft, L"Omtrent XXX sekunder igjen"},
    {kStrThanksForUsing, L"Takk for at du bruker __PRODUCT_NAME__."},
    {kStrMoreApps, L"Flere apper du kanskje liker"},
    {kStrAppDownloadMedia, L"Last ned medier fra nettjenester i høy hastighet."},
    {kStrAppPlayMedia, L"Spill av lokale medier og nettmedier. Organiser biblioteket ditt."},
    {kStrAppEnhancePicture, L"Forbedre bildekvalitet og oppløsning med KI-teknologi."},
    {kStrAppBackupAndConvert, L"Komplette løsninger for sikkerhetskopiering, konvertering og produksjon."},
    {kStrAppEnhanceAudio, L"Forbedre lyd- og bildekvalitet med KI-teknologi."},
    {kStrElevationApprove,
     L"For å installere __PRODUCT_NAME__ må du godkjenne ved å velge «Ja» i dialogboksen for brukerkontokontroll "
     L"(UAC)."},
    {kStrElevationSafe, L"__PRODUCT_NAME__ bruker og lagrer bare installeringsfilene; det er trygt og sikkert."},
    {kStrElevationContinue, L"Vil du fortsette å installere __PRODUCT_NAME__ nå?"},
    {kStrConfirmCancel, L"Er du sikker på at du vil avbryte prosessen? I så fall stoppes installeringen."},
};

}  // namespace

// kNorwegian is a namespace-scope constexpr array with static storage duration, so the table built
// from it never outlives its entries. The Japanese array has pairs for ids such as kStrBuyNow,
// kStrRemoveConfiguration and kStrUninstallFailed, but this one has none for them. Those ids
// therefore get no Norwegian text from this table. Filling one in means only adding its pair to
// the array, with no change to this function.
LanguageTable NorwegianStrings() { return kNorwegian; }

}  // namespace i18n
