/*
 * Shows the alert settings for editing and stores them on OK. The constructor builds the controls,
 * fills them from the settings and then asks the secret store for the token, whose answer may come
 * later. OK runs the checks, writes the autostart entry and the settings, and hands over the token
 * last, closing only when a changed token has been stored. The test button works on what is typed,
 * saved or not, and collects one outcome per channel. Callbacks hold a QPointer to the dialog, as
 * it may be gone when they run.
 */
#include "app/SettingsDialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "alerts/AlertSettings.h"
#include "alerts/NewOffersNotice.h"
#include "alerts/PhonePush.h"
#include "alerts/PushTokenStore.h"
#include "app/AutostartEntry.h"
#include "watch/StatusTexts.h"

namespace {

// A control's name and description, for screen readers.
template <typename T>
T* described(T* control, const QString& name, const QString& description) {
    control->setAccessibleName(name);
    control->setAccessibleDescription(description);
    // Returning the control with its own type lets a call wrap the construction and still be
    // assigned to the member.
    return control;
}

// Strict mode makes a malformed address invalid, where QUrl's default would try to repair it. An
// empty field gives an empty URL, which is how accept() clears a stored address.
QUrl typedAddress(const QLineEdit* edit) {
    return QUrl(edit->text().trimmed(), QUrl::StrictMode);
}

// Keys of FTestResults. The map is sorted by them, so the result lines keep this order whichever
// channel answers first.
enum TTestChannel { kDesktop, kNtfy, kWebhook };

}  // namespace

TForm_Settings::TForm_Settings(TAlertSettings& Settings, TPushTokenStore* Tokens,
                               TNewOffersNotice* Notice, TPhonePush* Push, QWidget* parent)
    : QDialog(parent), FSettings(Settings), FTokens(Tokens), FNotice(Notice), FPush(Push) {
    setObjectName(QStringLiteral("Form_Settings"));
    setWindowTitle(QStringLiteral("设置"));
    described(this, QStringLiteral("设置"),
              QStringLiteral("登录时启动、紧急提醒、免打扰和手机推送的设置"));
    BuildControls();
    // The box shows whether the entry exists now, not what the settings last recorded, so an entry
    // removed by other means appears as unchecked.
    Chk_StartAtLogin->setChecked(AutostartEntry::Exists());
    Chk_Urgent->setChecked(FSettings.Urgent());
    Chk_QuietHours->setChecked(FSettings.QuietHoursOn());
    Edit_QuietFrom->setTime(FSettings.QuietFrom());
    Edit_QuietUntil->setTime(FSettings.QuietUntil());
    // Called by hand because setChecked emits toggled only on a change: with quiet hours off the
    // box stays unchecked, no signal comes, and the time fields would stay enabled.
    Chk_QuietHoursClick();
    Edit_NtfyUrl->setText(FSettings.NtfyUrl().toString());
    Edit_WebhookUrl->setText(FSettings.WebhookUrl().toString());
    // Comes last, since the answer writes into controls that must exist by then.
    LoadToken();
}

void TForm_Settings::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    Chk_StartAtLogin =
        described(new QCheckBox(QStringLiteral("登录时启动"), this), QStringLiteral("登录时启动"),
                  QStringLiteral("登录桌面时自动启动本程序, 在托盘中继续关注"));
    Chk_StartAtLogin->setObjectName(QStringLiteral("Chk_StartAtLogin"));
    Chk_Urgent =
        described(new QCheckBox(QStringLiteral("紧急提醒"), this), QStringLiteral("紧急提醒"),
                  QStringLiteral("新信息的桌面通知一直显示到被关闭, 并播放提示音"));
    Chk_Urgent->setObjectName(QStringLiteral("Chk_Urgent"));
    layout->addWidget(Chk_StartAtLogin);
    layout->addWidget(Chk_Urgent);

    // Quiet hours, on one line: the box that switches them on, from when until when.
    auto* quiet = new QWidget(this);
    auto* quietRow = new QHBoxLayout(quiet);
    quietRow->setContentsMargins(0, 0, 0, 0);
    Chk_QuietHours =
        described(new QCheckBox(QStringLiteral("免打扰"), quiet), QStringLiteral("免打扰"),
                  QStringLiteral("每天在这个时段内不弹出通知、不响提示音、不推送, "
                                 "自动刷新照常进行; 结束时汇总告知期间新增的信息"));
    Chk_QuietHours->setObjectName(QStringLiteral("Chk_QuietHours"));
    const auto timeEdit = [quiet](const QString& name, const QString& description) {
        auto* edit = described(new QTimeEdit(quiet), name, description);
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        // The text field inside is what some screen readers land on.
        if (auto* text = edit->findChild<QLineEdit*>()) described(text, name, description);
        return edit;
    };
    // Both time fields are made before the labels, which copy their accessible texts from them;
    // the row's visible order is set by the addWidget calls further down.
    Edit_QuietFrom =
        timeEdit(QStringLiteral("免打扰开始时间"), QStringLiteral("每天从这个时间起免打扰"));
    Edit_QuietFrom->setObjectName(QStringLiteral("Edit_QuietFrom"));
    Edit_QuietUntil = timeEdit(QStringLiteral("免打扰结束时间"),
                               QStringLiteral("到这个时间结束免打扰, 可早于开始时间 (跨过午夜)"));
    Edit_QuietUntil->setObjectName(QStringLiteral("Edit_QuietUntil"));
    // The visible captions are single words that say little when read aloud, so the label takes
    // the name of its field as well as the description.
    const auto timeLabel = [quiet](const QString& text, QWidget* buddy) {
        auto* caption = described(new QLabel(text, quiet), buddy->accessibleName(),
                                  buddy->accessibleDescription());
        caption->setBuddy(buddy);
        return caption;
    };
    quietRow->addWidget(Chk_QuietHours);
    quietRow->addWidget(timeLabel(QStringLiteral("从"), Edit_QuietFrom));
    quietRow->addWidget(Edit_QuietFrom);
    quietRow->addWidget(timeLabel(QStringLiteral("到"), Edit_QuietUntil));
    quietRow->addWidget(Edit_QuietUntil);
    quietRow->addStretch();
    layout->addWidget(quiet);
    connect(Chk_QuietHours, &QCheckBox::toggled, this, &TForm_Settings::Chk_QuietHoursClick);

    auto* push = described(new QGroupBox(QStringLiteral("手机推送"), this),
                           QStringLiteral("手机推送"), QStringLiteral("新信息同时推送到手机"));
    auto* form = new QFormLayout(push);
    Edit_NtfyUrl =
        described(new QLineEdit(push), QStringLiteral("ntfy 地址"),
                  QStringLiteral("ntfy 主题的地址, 以 http:// 或 https:// 开头; 留空不推送"));
    Edit_NtfyUrl->setObjectName(QStringLiteral("Edit_NtfyUrl"));
    Edit_NtfyUrl->setPlaceholderText(QStringLiteral("https://ntfy.sh/主题"));
    Edit_NtfyToken =
        described(new QLineEdit(push), QStringLiteral("ntfy 令牌"),
                  QStringLiteral("ntfy 的访问令牌, 保存在系统密钥环中, 不写入设置文件; 可留空"));
    Edit_NtfyToken->setObjectName(QStringLiteral("Edit_NtfyToken"));
    Edit_NtfyToken->setEchoMode(QLineEdit::Password);
    Label_TokenNote =
        described(new QLabel(push), QStringLiteral("令牌说明"), QStringLiteral("令牌能否保存"));
    Label_TokenNote->setObjectName(QStringLiteral("Label_TokenNote"));
    Label_TokenNote->setWordWrap(true);
    // Stays hidden unless LoadToken learns that no secret store is available.
    Label_TokenNote->hide();
    Edit_WebhookUrl = described(
        new QLineEdit(push), QStringLiteral("Webhook 地址"),
        QStringLiteral("收到 JSON 格式新信息的地址, 以 http:// 或 https:// 开头; 留空不推送"));
    Edit_WebhookUrl->setObjectName(QStringLiteral("Edit_WebhookUrl"));
    const auto label = [push](const QString& text, QWidget* buddy) {
        auto* caption = described(new QLabel(text, push), text, buddy->accessibleDescription());
        caption->setBuddy(buddy);
        return caption;
    };
    form->addRow(label(QStringLiteral("ntfy 地址:"), Edit_NtfyUrl), Edit_NtfyUrl);
    form->addRow(label(QStringLiteral("ntfy 令牌:"), Edit_NtfyToken), Edit_NtfyToken);
    form->addRow(Label_TokenNote);
    form->addRow(label(QStringLiteral("Webhook 地址:"), Edit_WebhookUrl), Edit_WebhookUrl);
    layout->addWidget(push);

    Btn_SendTest = described(
        new QPushButton(QStringLiteral("发送测试通知"), this), QStringLiteral("发送测试通知"),
        QStringLiteral("通过每个已设置的渠道发送一条测试通知, 并报告是否送达"));
    Btn_SendTest->setObjectName(QStringLiteral("Btn_SendTest"));
    // Push buttons in a QDialog are auto-default, so without this Enter could send a test instead
    // of pressing OK.
    Btn_SendTest->setAutoDefault(false);
    Label_TestResult = described(new QLabel(this), QStringLiteral("测试结果"),
                                 QStringLiteral("每个渠道的测试结果"));
    Label_TestResult->setObjectName(QStringLiteral("Label_TestResult"));
    // The text includes failure reasons from outside the dialog; as plain text, anything in them
    // that looks like markup is shown literally.
    Label_TestResult->setTextFormat(Qt::PlainText);
    Label_Error = described(new QLabel(this), QStringLiteral("设置错误"),
                            QStringLiteral("无法保存设置的原因"));
    Label_Error->setObjectName(QStringLiteral("Label_Error"));
    Label_Error->setTextFormat(Qt::PlainText);
    Label_Error->setStyleSheet(QStringLiteral("color: #c00000"));
    Label_Error->hide();
    layout->addWidget(Btn_SendTest, 0, Qt::AlignLeft);
    layout->addWidget(Label_TestResult);
    layout->addWidget(Label_Error);

    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    described(Buttons->button(QDialogButtonBox::Ok), QStringLiteral("确定"),
              QStringLiteral("保存设置并关闭"))
        ->setText(QStringLiteral("确定"));
    described(Buttons->button(QDialogButtonBox::Cancel), QStringLiteral("取消"),
              QStringLiteral("不保存, 关闭"))
        ->setText(QStringLiteral("取消"));
    layout->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, &TForm_Settings::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &TForm_Settings::reject);
    connect(Btn_SendTest, &QPushButton::clicked, this, &TForm_Settings::Btn_SendTestClick);
}

void TForm_Settings::LoadToken() {
    // Asking for the token also tells whether a secret store runs at all.
    Edit_NtfyToken->setEnabled(false);
    // The answer may arrive after the dialog is destroyed; the pointer is then null and the
    // callback does nothing.
    QPointer<TForm_Settings> self(this);
    FTokens->Read([self](const TPushTokenStore::TRead& result) {
        if (!self) return;
        if (result.State == TPushTokenStore::TState::Unavailable) {
            self->FTokenState = TTokenState::Unavailable;
            self->Label_TokenNote->setText(
                QStringLiteral("没有可用的系统密钥环, 令牌无法保存 (%1)").arg(result.Error));
            self->Label_TokenNote->show();
            // The field stays disabled and FTokenState keeps accept() from trying to store a
            // token.
            return;
        }
        self->FTokenState = TTokenState::Available;
        // accept() compares the field with this to tell whether the token has to be written at
        // all.
        self->FKeptToken = result.Token;
        self->Edit_NtfyToken->setText(result.Token);
        self->Edit_NtfyToken->setEnabled(true);
    });
}

// Empty fields pass, since both addresses are optional. The first bad one gets the message and the
// focus, and the other is not looked at until the next try. Both OK and the test button depend on
// this check.
bool TForm_Settings::CheckAddresses() {
    for (QLineEdit* edit : {Edit_NtfyUrl, Edit_WebhookUrl}) {
        if (edit->text().trimmed().isEmpty() || TAlertSettings::IsPushAddress(typedAddress(edit)))
            continue;
        Label_Error->setText(edit->accessibleName() +
                             QStringLiteral(" 须为 http:// 或 https:// 开头的完整地址"));
        Label_Error->show();
        edit->setFocus();
        return false;
    }
    return true;
}

void TForm_Settings::Chk_QuietHoursClick() {
    Edit_QuietFrom->setEnabled(Chk_QuietHours->isChecked());
    Edit_QuietUntil->setEnabled(Chk_QuietHours->isChecked());
}

// Only equal times are refused, and only while quiet hours are on. A start later than the end is
// valid and runs past midnight: 23:00 to 07:00 passes, 22:00 to 22:00 does not.
bool TForm_Settings::CheckQuietHours() {
    if (!Chk_QuietHours->isChecked() || Edit_QuietFrom->time() != Edit_QuietUntil->time())
        return true;
    Label_Error->setText(QStringLiteral("免打扰的开始时间和结束时间不能相同"));
    Label_Error->show();
    Edit_QuietUntil->setFocus();
    return false;
}

// Makes the autostart entry match the box, pointing it at the program file now running. On failure
// the message names the entry's path and the caller stops.
bool TForm_Settings::ApplyAutostart() {
    const bool done = Chk_StartAtLogin->isChecked()
                          ? AutostartEntry::Write(QCoreApplication::applicationFilePath())
                          : AutostartEntry::Remove();
    if (!done) {
        Label_Error->setText(QStringLiteral("无法写入自动启动项: ") + AutostartEntry::Path());
        Label_Error->show();
    }
    return done;
}

void TForm_Settings::accept() {
    Label_Error->hide();
    // The order matters: the two checks change nothing, while ApplyAutostart writes to the system,
    // so it runs only once the input is known to be valid. A failure in any of them keeps the
    // dialog open with no setting stored.
    if (!CheckAddresses() || !CheckQuietHours() || !ApplyAutostart()) return;
    FSettings.SetStartAtLogin(Chk_StartAtLogin->isChecked());
    FSettings.SetUrgent(Chk_Urgent->isChecked());
    FSettings.SetQuietHoursOn(Chk_QuietHours->isChecked());
    FSettings.SetQuietFrom(Edit_QuietFrom->time());
    FSettings.SetQuietUntil(Edit_QuietUntil->time());
    FSettings.SetNtfyUrl(typedAddress(Edit_NtfyUrl));
    FSettings.SetWebhookUrl(typedAddress(Edit_WebhookUrl));
    FSettings.Sync();
    const QString token = Edit_NtfyToken->text().trimmed();
    // With no usable store, or one that has not answered yet, the token is left as it is. An
    // unchanged token needs no write either, so the dialog closes at once.
    if (!TokenStoreAvailable() || token == FKeptToken) {
        QDialog::accept();
        return;
    }
    // The token goes to the secret store only; the dialog closes once it is there.
    Buttons->setEnabled(false);
    QPointer<TForm_Settings> self(this);
    FTokens->Write(token, [self, token](const QString& error) {
        if (!self) return;
        // Enabled again before the error is looked at, so that after a failure the user can retry
        // or cancel. The other settings are already stored by then.
        self->Buttons->setEnabled(true);
        if (!error.isEmpty()) {
            self->Label_Error->setText(QStringLiteral("令牌无法保存: ") + error);
            self->Label_Error->show();
            return;
        }
        self->FKeptToken = token;
        // The settings record only whether a token exists, not the token: clearing the field
        // stores an empty one and records false.
        self->FSettings.SetNtfyTokenKept(!token.isEmpty());
        self->FSettings.Sync();
        // The base class is named to close the dialog directly; this class's accept() would run
        // the checks and saves again.
        self->QDialog::accept();
    });
}

void TForm_Settings::Btn_SendTestClick() {
    Label_Error->hide();
    if (!CheckAddresses()) return;
    FTestResults.clear();
    // For example, a second click makes the round 2, and a late answer that captured 1 is dropped
    // by report.
    const int round = ++FTestRound;  // outcomes of an earlier test are no longer shown
    QPointer<TForm_Settings> self(this);
    // Captures by value, because the callbacks below keep copies of it that may run after this
    // method has returned. A later outcome for the same channel replaces the earlier one.
    const auto report = [self, round](int channel, const QString& name, const QString& outcome) {
        if (!self || round != self->FTestRound) return;
        self->FTestResults[channel] = {name, outcome};
        self->ShowTestResults();
    };

    TPushTargets targets;
    // An empty field leaves its target unset.
    if (!Edit_NtfyUrl->text().trimmed().isEmpty()) targets.Ntfy = typedAddress(Edit_NtfyUrl);
    if (!Edit_WebhookUrl->text().trimmed().isEmpty())
        targets.Webhook = typedAddress(Edit_WebhookUrl);
    targets.NtfyToken = Edit_NtfyToken->text().trimmed();
    const QString summary = QStringLiteral("测试通知: 火车票转让信息查询");
    const QString body = QStringLiteral("这是一条测试通知, 收到说明提醒设置无误.");

    // The pending lines are set before anything is sent, so an outcome that arrives at once
    // replaces them and is not overwritten.
    report(kDesktop, QStringLiteral("桌面通知"), QStringLiteral("发送中..."));
    for (const TPushChannel channel : TPhonePush::Channels(targets))
        report(channel == TPushChannel::Ntfy ? kNtfy : kWebhook,
               channel == TPushChannel::Ntfy ? QStringLiteral("ntfy") : QStringLiteral("Webhook"),
               QStringLiteral("发送中..."));
    // Urgency comes from the box as it stands, so it can be tried before it is saved.
    FNotice->ShowMessage(summary, body, Chk_Urgent->isChecked(), [report](bool delivered) {
        report(kDesktop, QStringLiteral("桌面通知"),
               delivered ? QStringLiteral("已送达") : QStringLiteral("失败 (没有可用的通知服务)"));
    });
    TPushMessage message;
    message.Summary = summary;
    message.Body = body;
    message.Test = true;
    FPush->Send(message, targets, [report](TPushChannel channel, const THttpGetResult& result) {
        const bool ntfy = channel == TPushChannel::Ntfy;
        report(ntfy ? kNtfy : kWebhook, ntfy ? QStringLiteral("ntfy") : QStringLiteral("Webhook"),
               result.Ok()
                   ? QStringLiteral("已送达")
                   : QStringLiteral("失败 (") + FailureReasonText(result) + QStringLiteral(")"));
    });
}

// Rebuilds the whole label from the map after each outcome. The accessible name carries the same
// results on one line, since a screen reader may announce the name in place of the text.
void TForm_Settings::ShowTestResults() {
    QStringList lines;
    for (const auto& [channel, result] : FTestResults)
        lines << result.first + QStringLiteral(": ") + result.second;
    Label_TestResult->setText(lines.join(QLatin1Char('\n')));
    Label_TestResult->setAccessibleName(QStringLiteral("测试结果: ") +
                                        lines.join(QStringLiteral("; ")));
}
