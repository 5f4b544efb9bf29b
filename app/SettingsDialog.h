#pragma once

#include <QDialog>
#include <QString>
#include <map>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class TAlertSettings;
class TNewOffersNotice;
class TPhonePush;
class TPushTokenStore;

// The settings dialog ("设置"): start at login, urgent notifications, the quiet
// hours ("免打扰", from and until), and the phone's push addresses with
// ntfy's token. OK applies what is set (the
// autostart entry written or removed, the token given to the secret store);
// "发送测试通知" tries every channel set up in the dialog and says of each
// whether it went through.
class TForm_Settings : public QDialog {
    Q_OBJECT

public:
    TForm_Settings(TAlertSettings& Settings, TPushTokenStore* Tokens, TNewOffersNotice* Notice,
                   TPhonePush* Push, QWidget* parent = nullptr);

    QCheckBox* Chk_StartAtLogin = nullptr;
    QCheckBox* Chk_Urgent = nullptr;
    QCheckBox* Chk_QuietHours = nullptr;
    QTimeEdit* Edit_QuietFrom = nullptr;
    QTimeEdit* Edit_QuietUntil = nullptr;
    QLineEdit* Edit_NtfyUrl = nullptr;
    QLineEdit* Edit_NtfyToken = nullptr;
    QLabel* Label_TokenNote = nullptr;
    QLineEdit* Edit_WebhookUrl = nullptr;
    QPushButton* Btn_SendTest = nullptr;
    QLabel* Label_TestResult = nullptr;
    QLabel* Label_Error = nullptr;
    QDialogButtonBox* Buttons = nullptr;

    // Whether the secret store answered when the dialog asked it for the token.
    bool TokenStoreAvailable() const { return FTokenState == TTokenState::Available; }
    bool TokenStoreAnswered() const { return FTokenState != TTokenState::Asking; }

public slots:
    void accept() override;

private:
    enum class TTokenState { Asking, Available, Unavailable };
    void BuildControls();
    void LoadToken();
    bool CheckAddresses();
    bool CheckQuietHours();
    void Chk_QuietHoursClick();
    bool ApplyAutostart();
    void Btn_SendTestClick();
    void ShowTestResults();

    TAlertSettings& FSettings;
    TPushTokenStore* const FTokens;
    TNewOffersNotice* const FNotice;
    TPhonePush* const FPush;
    TTokenState FTokenState = TTokenState::Asking;
    QString FKeptToken;                                       // as the store gave it
    std::map<int, std::pair<QString, QString>> FTestResults;  // by channel order: name, outcome
    int FTestRound = 0;
};
