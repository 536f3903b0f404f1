// Japanese texts.
#include "i18n/language_table.h"
#include "i18n/string_ids.h"

namespace i18n {
namespace {

// Each pair maps a string id to its Japanese wide text, and the compiler joins adjacent L literals
// inside one entry into a single string. Tokens such as __PRODUCT_NAME__, __WEB_SITE__ and XXX
// stay verbatim, since nothing here replaces them. The suffix entries begin with a space, so they
// stay separated from any text placed before them. kStrLaunch keeps the English word. The two
// Again entries repeat the texts of kStrProductRunning and kStrCloseInstances under their own ids,
// so editing one leaves its twin unchanged.
constexpr LanguageString kJapanese[] = {
    {kStrClickToInstall, L"インストール"},
    {kStrCustom, L"カスタム"},
    {kStrAccept, L"同意"},
    {kStrLicenseAgreement, L"使用許諾契約書"},
    {kStrDesktopShortcut, L"デスクトップにショートカットを作成する"},
    {kStrStartMenuShortcut, L"スタート メニューにショートカットを作成する"},
    {kStrAutoRunOnStartup, L"システムの起動時に自動的に実行する"},
    {kStrJoin, L"参加"},
    {kStrExperienceProgram, L"ユーザー エクスペリエンス向上プログラム"},
    {kStrStartProduct, L"__PRODUCT_NAME__ を起動"},
    {kStrConfirmQuitInstall, L"__PRODUCT_NAME__ のインストールを終了してもよろしいですか？"},
    {kStrOk, L"OK"},
    {kStrCancel, L"キャンセル"},
    {kStrProductAlreadyRunning,
     L"__PRODUCT_NAME__ が既に実行中のため、"
     L"インストールを続行できません。終了してから再試行するか、強制終了してください。"},
    {kStrTryAgain, L"再試行"},
    {kStrForceClose, L"強制終了"},
    {kStrQuickLaunchIcon, L"クイック起動アイコンを作成する"},
    {kStrSelectFolder, L"下の一覧からフォルダーを選択し、[OK] をクリックしてください。"},
    {kStrWhatsNew, L"新機能"},
    {kStrYes, L"はい"},
    {kStrNo, L"いいえ"},
    {kStrInstalling, L"インストールしています..."},
    {kStrAbort, L"中止"},
    {kStrConfirmUninstall, L"アンインストールしてもよろしいですか？"},
    {kStrUninstall, L"アンインストール"},
    {kStrKeepConfiguration, L"個人設定を残す"},
    {kStrUninstalling, L"アンインストールしています..."},
    {kStrUninstallComplete, L"アンインストールが完了しました。ご利用ありがとうございました。"},
    {kStrFinish, L"完了"},
    {kStrRemoveConfiguration, L"設定も削除する"},
    {kStrConfirmRemoveProduct, L"__PRODUCT_NAME__ を削除してもよろしいですか？"},
    {kStrWindowsXpUnsupported, L"Windows XP はサポートされなくなりました。"},
    {kStrWindowsVistaUnsupported, L"Windows Vista はサポートされなくなりました。"},
    {kStrSystemUnsupported, L"__PRODUCT_NAME__ は現在のオペレーティング システムに対応していません。"},
    {kStrInvalidInstallPath, L"インストール先のパスが無効です。"},
    {kStrNotEnoughSpace, L"選択したドライブの空き容量が不足しています。"},
    {kStrNeeds64BitSystem,
     L"申し訳ありません。このバージョンの __PRODUCT_NAME__ は 64 ビット版のオペレーティング システムでのみ動作します。"
     L"32 ビット版をダウンロードしてインストールしてください。"},
    {kStrWorksOn64BitOnly, L"__PRODUCT_NAME__ は現在、64 ビット版 Windows でのみ動作します。"},
    {kStrUninstallCommand, L"アンインストール"},
    {kStrUninstallSuffix, L" アンインストール"},
    {kStrApplicationSuffix, L" アプリケーション"},
    {kStrOnlineSuffix, L" オンライン"},
    {kStrHomepageSuffix, L" ホームページ"},
    {kStrRestartPrompt,
     L"新しいバージョンをインストールするには、"
     L"コンピューターを再起動する必要があります。続行しますか？"},
    {kStrRestartNow, L"今すぐ再起動"},
    {kStrDownloadFailed,
     L"ダウンロードに失敗しました。再試行するか、"
     L"__WEB_SITE__ からオフライン インストーラーをダウンロードしてください。"},
    {kStrSetupOutOfDate,
     L"このオンライン インストーラーは古くなっています。"
     L"__WEB_SITE__ から最新バージョンをダウンロードしてください。"},
    {kStrDownloading, L"ダウンロードしています..."},
    {kStrCheckingData, L"データを確認しています。しばらくお待ちください..."},
    {kStrGatheringDownloadInfo, L"ダウンロード情報を取得しています..."},
    {kStrOnlineShortcutName, L"__PRODUCT_NAME__ オンライン"},
    {kStrUninstallShortcutName, L"__PRODUCT_NAME__ のアンインストール"},
    {kStrLaunch, L"Launch"},
    {kStrAutoInstallCountdown, L"XXX 秒後にインストールが自動的に開始されます。"},
    {kStrDownloadingSetupFile, L"セットアップ ファイルをダウンロード中..."},
    {kStrStartWhenFinished, L"インストールの完了後に __PRODUCT_NAME__ を起動する"},
    {kStrOfficial, L"正式版"},
    {kStrBuyNow, L"今すぐ購入"},
    {kStrContinue, L"続行"},
    {kStrRemove, L"削除"},
    {kStrMoreInfo, L"詳細情報..."},
    {kStrWhyUninstall, L"アンインストールする理由をお聞かせいただけますか？"},
    {kStrReasonOther, L"その他"},
    {kStrReasonPrice, L"価格が適切でない。"},
    {kStrReasonCannotOpenFiles, L"ディスクや動画ファイルを開けない。"},
    {kStrReasonDifficultToUse, L"使い方が難しい。"},
    {kStrReasonJustUninstall, L"とにかくプログラムをアンインストールしたい。"},
    {kStrReasonConversion, L"変換速度や動画の品質に満足できない。"},
    {kStrReasonFunctions, L"機能が期待どおりではない。"},
    {kStrReasonCannotDownload, L"動画をダウンロードできない。"},
    {kStrReasonDownloadSpeed, L"動画のダウンロード速度に満足できない。"},
    {kStrAnswerCorvantaOffer, L"Corvanta All-In-One Lifetime Gift を 30% オフでご提供します。"},
    {kStrAnswerRiverletOffer, L"Riverlet All-In-One Lifetime Gift を 30% オフでご提供します。"},
    {kStrAnswerUserGuide, L"ユーザー ガイドで操作手順をステップごとにご確認いただけます。"},
    {kStrAnswerHardwareAcceleration,
     L"NVIDIA/Intel/AMD のハードウェア アクセラレーションによる変換に対応しています。"
     L"お使いのハードウェア構成をお知らせいただけますか？"},
    {kStrProductRunning, L"アンインストーラーは、__PRODUCT_NAME__ が実行中であることを検出しました。"},
    {kStrCloseInstances,
     L"実行中のものをすべて閉じてから、[OK] をクリックして続行するか、"
     L"[キャンセル] をクリックして終了してください。"},
    {kStrProductRunningAgain, L"アンインストーラーは、__PRODUCT_NAME__ が実行中であることを検出しました。"},
    {kStrCloseInstancesAgain,
     L"実行中のものをすべて閉じてから、[OK] をクリックして続行するか、"
     L"[キャンセル] をクリックして終了してください。"},
    {kStrUninstallSucceeded, L"アンインストールに成功しました。"},
    {kStrUninstallFailed, L"アンインストールに失敗しました。"},
    {kStrSecondsLeft, L"残り約 XXX 秒"},
    {kStrThanksForUsing, L"__PRODUCT_NAME__ をご利用いただきありがとうございます。"},
    {kStrMoreApps, L"おすすめのアプリ"},
    {kStrAppDownloadMedia, L"オンライン サービスからメディアを高速でダウンロード。"},
    {kStrAppPlayMedia, L"ローカルやオンラインのメディアを再生。ライブラリも整理。"},
    {kStrAppEnhancePicture, L"AI 技術で画質と解像度を向上。"},
    {kStrAppBackupAndConvert, L"バックアップ、変換、オーサリングを網羅したソリューション。"},
    {kStrAppEnhanceAudio, L"AI 技術で音質と画質を向上。"},
    {kStrElevationApprove,
     L"__PRODUCT_NAME__ をインストールするには、"
     L"UAC (ユーザー アカウント制御) のダイアログで [はい] を選択して許可する必要があります。"},
    {kStrElevationSafe,
     L"__PRODUCT_NAME__ がアクセスして保存するのはインストール ファイルのみです。"
     L"安全にご利用いただけます。"},
    {kStrElevationContinue, L"__PRODUCT_NAME__ のインストールを続行しますか？"},
    {kStrConfirmCancel, L"処理をキャンセルしてもよろしいですか？キャンセルするとインストールは中止されます。"},
};

}  // namespace

// The array is a constexpr at namespace scope and so has static storage duration, which keeps the
// table built from it valid for the program's whole run. Each call yields a table over the same
// entries. Nothing here sorts the pairs or checks them for duplicates or gaps, so an id without a
// pair simply has no Japanese text in this table. Adding a text means adding one pair to the
// array; this function needs no change.
LanguageTable JapaneseStrings() { return kJapanese; }

}  // namespace i18n
