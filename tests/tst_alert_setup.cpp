// What the settings dialog sets up: the autostart entry (checked by the
// desktop's own validator), urgent notifications, push addresses, and the
// ntfy token, which goes to the secret store and never to the settings file.
// Runs on a D-Bus session of its own, where the test starts the secret store
// itself, or leaves it out.
#include <glib.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimeEdit>
#include <QTreeView>
#include <QtTest>

#include "KeyringDaemon.h"
#include "PushReceiver.h"
#include "WatchedT25.h"
#include "alerts/AlertSettings.h"
#include "alerts/NewOffersNotice.h"
#include "alerts/PhonePush.h"
#include "alerts/PushTokenStore.h"
#include "app/AutostartEntry.h"
#include "app/SettingsDialog.h"
#include "search/SearchWorkers.h"

// Qt Test runs the private slots in the order they are declared, so the test that needs a bus
// without a secret store runs before the one that starts a keyring. Keep them in that order when
// adding tests.
class TestAlertSetup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void autostartEntryIsWrittenAndRemoved_data();
    void autostartEntryIsWrittenAndRemoved();
    void settingsOpenFromTheWindow();
    void dialogAppliesWhatIsChecked();
    void dialogTurnsAwayAddressesThatAreNotWeb_data();
    void dialogTurnsAwayAddressesThatAreNotWeb();
    void quietHoursThatEndAsTheyStartAreTurnedAway();
    void withoutSecretStoreNoTokenIsKept();
    void tokenGoesToTheSecretStoreNeverTheSettingsFile();

private:
    // Lives as long as the test object, so XDG_CONFIG_HOME points at an existing directory for the
    // whole run, and the directory is deleted at the end.
    QTemporaryDir FConfig;
};

namespace {

// The dialog with what it works with, as the window gives it.
struct TDialogHarness {
    TAlertSettings Settings;
    TPushTokenStore Tokens;
    TNewOffersNotice Notice;
    TPhonePush Push;
    // Works on the four members above by reference or address, so it must stay declared last:
    // members are built in declaration order and destroyed in reverse.
    TForm_Settings Dialog{Settings, &Tokens, &Notice, &Push};
    // Returns only once the dialog has heard from the token store, because the token field's state
    // depends on that answer. A QVERIFY would merely leave the constructor and let the test go on
    // with an unready dialog, so a missing answer ends the run through qFatal.
    TDialogHarness() {
        Dialog.show();
        if (!QTest::qWaitFor([this] { return Dialog.TokenStoreAnswered(); }, 30000))
            qFatal("the secret store never answered");
    }
    // Does not wait for the dialog to close. When a token has to be stored or removed the dialog
    // closes later, and the caller has to poll for it.
    void ClickOk() {
        QTest::mouseClick(Dialog.Buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }
};

// A file that cannot be opened reads as empty text, so a check that something is absent also holds
// without a file. The tests pair such checks with one on the saved settings.
QString settingsFileText() {
    QFile file(TAlertSettings::DefaultPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The Exec line of the entry as a launcher splits it: the file's escapes
// read by GLib's key file, then its quoting by GLib's shell rules, which for
// double quotes are those desktop launchers apply to an Exec line.
QStringList execArguments(const QString& path) {
    // Stays empty when the file does not load, has no Exec key or has quoting that does not parse,
    // so the caller's comparison fails with a readable difference.
    QStringList arguments;
    GKeyFile* file = g_key_file_new();
    if (g_key_file_load_from_file(file, QFile::encodeName(path).constData(), G_KEY_FILE_NONE,
                                  nullptr)) {
        // First of two layers of unescaping. Four backslashes in the file come back as two here,
        // and the shell parsing below turns those two, inside double quotes, into one.
        gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
        gchar** argv = nullptr;
        // The argument list ends with a null pointer, which stops the loop. A percent sign is
        // written doubled in an Exec line, and the shell rules know nothing of that, so 100%% is
        // turned back into 100% by hand.
        if (exec && g_shell_parse_argv(exec, nullptr, &argv, nullptr))
            for (gchar** arg = argv; *arg; ++arg)
                arguments << QString::fromUtf8(*arg).replace(QStringLiteral("%%"),
                                                             QStringLiteral("%"));
        // Both pointers may still be null here, when the key is absent or the parsing failed;
        // GLib's free functions accept that.
        g_strfreev(argv);
        g_free(exec);
    }
    g_key_file_free(file);
    return arguments;
}

// desktop-file-validate's verdict: empty when the entry passes without an error or warning.
QString validatorComplaints(const QString& path) {
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {path});
    // Also false when the program could not be started, so a machine without the validator fails
    // the test instead of passing it.
    if (!validate.waitForFinished(60000))
        return QStringLiteral("desktop-file-validate did not finish");
    const QString output =
        QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError());
    // The output is searched as well as the exit code, so a warning counts even when the tool
    // exits with 0. As an empty result means a pass, a silent failure is given a text of its own,
    // such as "exit code 1".
    if (validate.exitCode() != 0 || output.contains(QStringLiteral("error")) ||
        output.contains(QStringLiteral("warning")))
        return output.isEmpty() ? QStringLiteral("exit code %1").arg(validate.exitCode()) : output;
    return QString();
}

// What the secret store holds, read by a store that has not held the token yet.
TPushTokenStore::TRead readFreshly() {
    TPushTokenStore fresh;
    // Empty until the callback has run, which tells "no answer yet" apart from an answer that no
    // token was found.
    std::optional<TPushTokenStore::TRead> read;
    fresh.Read([&](const TPushTokenStore::TRead& result) { read = result; });
    // Keeps the event loop running so that the answer can arrive. After 30 seconds without one,
    // the caller gets a default-constructed result.
    if (!QTest::qWaitFor([&] { return read.has_value(); }, 30000)) return {};
    return *read;
}

}  // namespace

void TestAlertSetup::initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    // From here on QStandardPaths answers with test locations instead of the user's own, so this
    // has to come before anything asks for a path.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(FConfig.isValid());
    // The autostart path follows this variable, as the entry's test checks, so writing and
    // removing entries leaves the real desktop session alone.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(FConfig.path()));
}

// Runs before each test and each data row, so all of them start without saved settings or an
// autostart entry. A file that is already gone makes the removal return false, which does not
// matter here.
void TestAlertSetup::init() {
    QFile::remove(TAlertSettings::DefaultPath());
    QFile::remove(AutostartEntry::Path());
}

// Runs after the test's own windows and dialogs are destroyed. Waiting here keeps a search worker
// from running on into the next test, and one that takes over 30 seconds fails the test that left
// it.
void TestAlertSetup::cleanup() {
    QVERIFY(SearchWorkers::WaitForAll(QDeadlineTimer(30000)));
}

void TestAlertSetup::autostartEntryIsWrittenAndRemoved_data() {
    QTest::addColumn<QString>("program");
    QTest::newRow("plain path") << QStringLiteral("/usr/bin/PelmoSearch");
    QTest::newRow("blanks and Chinese") << QStringLiteral("/opt/我的 程序/Pelmo Search");
    // The C++ escapes leave one backslash and two double quotes in the path. Each special
    // character has to survive both the key file's escaping and the Exec quoting.
    QTest::newRow("quotes, dollar, backslash, percent, backtick")
        << QStringLiteral("/home/u/it's \"a\" $HOME\\b 100% `x`/PelmoSearch");
}

void TestAlertSetup::autostartEntryIsWrittenAndRemoved() {
    QFETCH(QString, program);
    const QString path = AutostartEntry::Path();
    QCOMPARE(path, FConfig.filePath(QStringLiteral("autostart/com.fernlow.PelmoSearch.desktop")));
    QVERIFY(AutostartEntry::Write(program));
    QVERIFY(AutostartEntry::Exists());
    const QString complaints = validatorComplaints(path);
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints));
    // Comparing the whole list also proves that the program stays one argument: unquoted, the path
    // with blanks would split into three before --hidden.
    QCOMPARE(execArguments(path), (QStringList{program, QStringLiteral("--hidden")}));
    QVERIFY(AutostartEntry::Remove());
    QVERIFY(!QFile::exists(path));
    QVERIFY(AutostartEntry::Remove());  // none left is what was asked for
}

void TestAlertSetup::settingsOpenFromTheWindow() {
    TSearchWindowHarness h;
    TForm_Tickets& form = *h.Form;
    // A shortcut reaches its action only in the active window, so the key press below would be
    // lost without this wait.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(form.ListView1->actions().contains(form.Action_Settings));  // the list's context menu
    QCOMPARE(form.Action_Settings->text(), QStringLiteral("设置..."));
    // The dialog does not exist until it is first asked for.
    QVERIFY(!form.SettingsDialog());
    QTest::keyClick(&form, Qt::Key_Comma, Qt::ControlModifier);
    QVERIFY(form.SettingsDialog() && form.SettingsDialog()->isVisible());
    // Asked for again, the one dialog comes to the front.
    TForm_Settings* dialog = form.SettingsDialog();
    form.Action_Settings->trigger();
    QCOMPARE(form.SettingsDialog(), dialog);
    // The pointer comparison alone would miss a second dialog created beside the first; counting
    // the window's children finds it.
    QCOMPARE(form.findChildren<TForm_Settings*>().size(), 1);
}

void TestAlertSetup::dialogAppliesWhatIsChecked() {
    {
        // The block destroys this harness before the results are checked, so the values read
        // afterwards come from what was stored and not from its settings object.
        TDialogHarness h;
        TForm_Settings& dialog = h.Dialog;
        // Screen readers find the dialog's parts by these names; every control is described in
        // Chinese.
        QCOMPARE(dialog.accessibleName(), QStringLiteral("设置"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("设置"));
        QCOMPARE(dialog.Chk_StartAtLogin->accessibleName(), QStringLiteral("登录时启动"));
        QCOMPARE(dialog.Chk_Urgent->accessibleName(), QStringLiteral("紧急提醒"));
        QCOMPARE(dialog.Edit_NtfyUrl->accessibleName(), QStringLiteral("ntfy 地址"));
        QCOMPARE(dialog.Edit_WebhookUrl->accessibleName(), QStringLiteral("Webhook 地址"));
        QCOMPARE(dialog.Btn_SendTest->accessibleName(), QStringLiteral("发送测试通知"));
        QCOMPARE(dialog.Chk_QuietHours->accessibleName(), QStringLiteral("免打扰"));
        QCOMPARE(dialog.Edit_QuietFrom->accessibleName(), QStringLiteral("免打扰开始时间"));
        QCOMPARE(dialog.Edit_QuietUntil->accessibleName(), QStringLiteral("免打扰结束时间"));
        // Matches one character of the main block of Chinese ideographs, so a text that mixes in
        // Latin, such as "ntfy 地址", passes too.
        const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
        // The search is recursive and also finds parts that Qt creates itself, such as the line
        // edit inside each time field and the buttons of the button box. They need a name and a
        // description as well.
        for (QWidget* control : dialog.findChildren<QWidget*>()) {
            if (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QLineEdit*>(control) &&
                !qobject_cast<QLabel*>(control) && !qobject_cast<QAbstractSpinBox*>(control))
                continue;
            QVERIFY2(control->accessibleName().contains(chinese) &&
                         control->accessibleDescription().contains(chinese),
                     qPrintable(QString::fromLatin1(control->metaObject()->className()) +
                                QLatin1Char(' ') + control->accessibleName()));
        }
        QVERIFY(!dialog.Chk_StartAtLogin->isChecked() && !dialog.Chk_Urgent->isChecked());
        // Quiet hours are off at first, their times waiting to be switched on.
        QVERIFY(!dialog.Chk_QuietHours->isChecked());
        QVERIFY(!dialog.Edit_QuietFrom->isEnabled() && !dialog.Edit_QuietUntil->isEnabled());
        QCOMPARE(dialog.Edit_QuietFrom->time(), QTime(23, 0));
        QCOMPARE(dialog.Edit_QuietUntil->time(), QTime(7, 0));
        dialog.Chk_StartAtLogin->setChecked(true);
        dialog.Chk_Urgent->setChecked(true);
        dialog.Chk_QuietHours->click();
        QVERIFY(dialog.Edit_QuietFrom->isEnabled() && dialog.Edit_QuietUntil->isEnabled());
        dialog.Edit_QuietFrom->setTime(QTime(22, 30));
        dialog.Edit_QuietUntil->setTime(QTime(6, 45));
        // The blanks around the address must be gone once it is saved; the comparison with the
        // saved address below depends on it.
        dialog.Edit_WebhookUrl->setText(QStringLiteral(" https://hooks.example/拍 "));
        h.ClickOk();
        // Checked at once, without polling, since no token has to go to the store and OK closes
        // the dialog directly.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    // The entry starts this program, in the tray.
    QCOMPARE(execArguments(AutostartEntry::Path()),
             (QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("--hidden")}));
    TAlertSettings saved;
    QVERIFY(saved.StartAtLogin() && saved.Urgent());
    QCOMPARE(saved.WebhookUrl(), QUrl(QStringLiteral("https://hooks.example/拍")));
    QVERIFY(saved.NtfyUrl().isEmpty());
    QVERIFY(saved.QuietHoursOn());
    QCOMPARE(saved.QuietFrom(), QTime(22, 30));
    QCOMPARE(saved.QuietUntil(), QTime(6, 45));
    // Pins the stored form of a time, hours and minutes as plain text.
    QVERIFY(settingsFileText().contains(QStringLiteral("QuietFrom=22:30")));

    // Opened again, the dialog shows what is set; unchecked, the entry goes.
    TDialogHarness again;
    QVERIFY(again.Dialog.Chk_StartAtLogin->isChecked() && again.Dialog.Chk_Urgent->isChecked());
    QVERIFY(again.Dialog.Chk_QuietHours->isChecked() && again.Dialog.Edit_QuietFrom->isEnabled());
    QCOMPARE(again.Dialog.Edit_QuietFrom->time(), QTime(22, 30));
    QCOMPARE(again.Dialog.Edit_QuietUntil->time(), QTime(6, 45));
    again.Dialog.Chk_StartAtLogin->setChecked(false);
    again.Dialog.Chk_Urgent->setChecked(false);
    again.Dialog.Chk_QuietHours->setChecked(false);
    again.ClickOk();
    QVERIFY(!AutostartEntry::Exists());
    // Each temporary object loads the settings anew, independent of the one the open harness
    // holds.
    QVERIFY(!TAlertSettings().StartAtLogin() && !TAlertSettings().Urgent());
    QVERIFY(!TAlertSettings().QuietHoursOn());
    QCOMPARE(TAlertSettings().QuietFrom(), QTime(22, 30));  // kept for the next time
}

// The first two rows have a scheme other than http or https. The third has none, so QUrl takes all
// of it as a path, and the last has the right scheme but an empty host.
void TestAlertSetup::dialogTurnsAwayAddressesThatAreNotWeb_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("ftp") << QStringLiteral("ftp://ntfy.example/topic");
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
    QTest::newRow("no scheme") << QStringLiteral("ntfy.sh/topic");
    QTest::newRow("no host") << QStringLiteral("https:///topic");
}

void TestAlertSetup::dialogTurnsAwayAddressesThatAreNotWeb() {
    QFETCH(QString, address);
    TDialogHarness h;
    // Gives the dialog a valid change besides the bad address, to show that one refused field
    // holds back everything and not just itself.
    h.Dialog.Chk_Urgent->setChecked(true);
    h.Dialog.Edit_NtfyUrl->setText(address);
    h.ClickOk();
    QVERIFY(h.Dialog.isVisible());
    QVERIFY(h.Dialog.Label_Error->isVisible());
    QVERIFY(h.Dialog.Label_Error->text().contains(QStringLiteral("ntfy 地址")));
    QVERIFY(!TAlertSettings().Urgent());  // nothing saved
    // Nor is a test sent anywhere.
    QTest::mouseClick(h.Dialog.Btn_SendTest, Qt::LeftButton);
    QVERIFY(h.Dialog.Label_TestResult->text().isEmpty());
}

void TestAlertSetup::quietHoursThatEndAsTheyStartAreTurnedAway() {
    TDialogHarness h;
    h.Dialog.Chk_QuietHours->setChecked(true);
    h.Dialog.Edit_QuietFrom->setTime(QTime(8, 0));
    h.Dialog.Edit_QuietUntil->setTime(QTime(8, 0));
    h.ClickOk();
    QVERIFY(h.Dialog.isVisible());
    QVERIFY(h.Dialog.Label_Error->isVisible());
    QVERIFY2(h.Dialog.Label_Error->text().contains(QStringLiteral("免打扰")),
             qPrintable(h.Dialog.Label_Error->text()));
    QVERIFY(!TAlertSettings().QuietHoursOn());  // nothing saved
    // Switched off, the same times are no hours at all, and nothing to refuse.
    h.Dialog.Chk_QuietHours->setChecked(false);
    h.ClickOk();
    QVERIFY(!h.Dialog.isVisible());
}

void TestAlertSetup::withoutSecretStoreNoTokenIsKept() {
    // Precondition of the test: if anything on this bus already owned the name, the dialog would
    // find a store and the checks below would not apply.
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.secrets")));
    TDialogHarness h;
    QVERIFY(!h.Dialog.TokenStoreAvailable());
    QVERIFY(!h.Dialog.Edit_NtfyToken->isEnabled());
    QVERIFY(h.Dialog.Label_TokenNote->isVisible());
    QVERIFY2(h.Dialog.Label_TokenNote->text().contains(QStringLiteral("令牌无法保存")),
             qPrintable(h.Dialog.Label_TokenNote->text()));
    // The address does not depend on the secret store and must still be saved without one.
    h.Dialog.Edit_NtfyUrl->setText(QStringLiteral("https://ntfy.example/topic"));
    h.ClickOk();
    QVERIFY(!h.Dialog.isVisible());
    TAlertSettings saved;
    QCOMPARE(saved.NtfyUrl(), QUrl(QStringLiteral("https://ntfy.example/topic")));
    QVERIFY(!saved.NtfyTokenKept());
    // Ignoring case, this rules out a key name with the word in it as well as a value.
    QVERIFY(!settingsFileText().contains(QStringLiteral("Token"), Qt::CaseInsensitive));
}

void TestAlertSetup::tokenGoesToTheSecretStoreNeverTheSettingsFile() {
    // Declared before the dialogs and the window, as is the receiver below, so both outlast
    // everything that talks to them.
    TKeyringDaemon keyring;
    QVERIFY(keyring.Start());
    const QString token = QStringLiteral("tk_9f8e7d6c5b4a");
    TPushReceiver receiver;
    {
        TDialogHarness h;
        QVERIFY(h.Dialog.TokenStoreAvailable());
        QVERIFY(h.Dialog.Edit_NtfyToken->isEnabled());
        QVERIFY(h.Dialog.Edit_NtfyToken->text().isEmpty());
        QCOMPARE(h.Dialog.Edit_NtfyToken->echoMode(), QLineEdit::Password);
        // The address of the local receiver, so the push sent further down arrives in this
        // process.
        h.Dialog.Edit_NtfyUrl->setText(QString::fromStdString(receiver.Url("topic")));
        h.Dialog.Edit_NtfyToken->setText(token);
        h.ClickOk();
        QTRY_VERIFY_WITH_TIMEOUT(!h.Dialog.isVisible(), 30000);  // once the store has it
        QCOMPARE(h.Dialog.result(), int(QDialog::Accepted));
    }
    QVERIFY(TAlertSettings().NtfyTokenKept());
    QVERIFY(!settingsFileText().contains(token));
    // Without its first three characters the token is 9f8e7d6c5b4a. This catches a file that holds
    // the secret part apart from the tk_ prefix.
    QVERIFY(!settingsFileText().contains(token.mid(3)));
    // A store of a fresh process reads it back from the secret store.
    const TPushTokenStore::TRead kept = readFreshly();
    QCOMPARE(kept.State, TPushTokenStore::TState::Found);
    QCOMPARE(kept.Token, token);

    // The window's push to ntfy carries it.
    {
        TWatchedT25 w;
        w.AddT25();
        QVERIFY(w.Refresh());
        // The push arrives through the event loop some time after the refresh. Exactly one request
        // is expected, which also makes front() below valid.
        QTRY_COMPARE_WITH_TIMEOUT(receiver.Seen().size(), size_t(1), 30000);
        QCOMPARE(receiver.Seen().front().Header("Authorization"), "Bearer " + token.toStdString());
    }

    // Cleared in the dialog, it leaves the store.
    {
        TDialogHarness h;
        // The new dialog fetched the token from the store while the harness waited, so the field
        // is filled by now.
        QCOMPARE(h.Dialog.Edit_NtfyToken->text(), token);
        h.Dialog.Edit_NtfyToken->clear();
        h.ClickOk();
        // Removal goes through the store as well, so the dialog may close some time after the
        // click.
        QTRY_VERIFY_WITH_TIMEOUT(!h.Dialog.isVisible(), 30000);
    }
    // Both traces have to go: the flag in the settings and the entry in the store.
    QVERIFY(!TAlertSettings().NtfyTokenKept());
    QCOMPARE(readFreshly().State, TPushTokenStore::TState::NotFound);
}

QTEST_MAIN(TestAlertSetup)
#include "tst_alert_setup.moc"
