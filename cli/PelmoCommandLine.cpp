/*
 * Turns the program's arguments into checked choices and refuses combinations that contradict each
 * other. The constructor registers the options, Parse reads the arguments and hands the grouped
 * rules to ParseWatchSetup, ParseWatch and ParseStats, and the getters answer afterwards. Plain
 * texts and flags are looked up in FParser on demand, while formats, interval and watch setup are
 * converted into fields that keep their defaults unless an option sets them. Rely on those fields
 * only after Parse has returned true, since a refusal can leave them partly filled.
 */
#include "cli/PelmoCommandLine.h"

#include "cli/SiteAddresses.h"
#include "watch/PelmoConfig.h"
#include "watch/WatchList.h"
#include "watch/WatchNarrowing.h"

namespace {

// The names carry no dashes, because the parser looks options up by bare name and the messages put
// the dashes in front. Registration and lookup share these constants, so the two cannot drift
// apart.
const QString kHelp = QStringLiteral("help");
const QString kVersion = QStringLiteral("version");
const QString kHidden = QStringLiteral("hidden");
const QString kSearch = QStringLiteral("search");
const QString kFormat = QStringLiteral("format");
const QString kWatch = QStringLiteral("watch");
const QString kInterval = QStringLiteral("interval");
const QString kWatchRemembered = QStringLiteral("watch-remembered");
const QString kTokenFile = QStringLiteral("ntfy-token-file");
const QString kStats = QStringLiteral("stats");
const QString kListWatches = QStringLiteral("list-watches");
const QString kAddWatch = QStringLiteral("add-watch");
const QString kEditWatch = QStringLiteral("edit-watch");
const QString kPauseWatch = QStringLiteral("pause-watch");
const QString kResumeWatch = QStringLiteral("resume-watch");
const QString kRemoveWatch = QStringLiteral("remove-watch");
const QString kWords = QStringLiteral("words");
const QString kTypes = QStringLiteral("types");
const QString kFrom = QStringLiteral("from");
const QString kTo = QStringLiteral("to");
// One day, 1440 minutes. Both the help text and the check in ParseWatch use it, so they agree on
// the limit.
constexpr int kMostMinutes = 24 * 60;

// The options QGuiApplication and QApplication take out of the arguments
// themselves, with a value or without.
constexpr const char* kQtValueOptions[] = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "display",         "geometry",           "style",         "stylesheet"};
// These stand apart from the list above because a flag registered as taking a value would swallow
// the argument after it.
constexpr const char* kQtFlagOptions[] = {"reverse", "widgetcount"};

}  // namespace

TPelmoCommandLine::TPelmoCommandLine() {
    // Qt's options have a single dash; so may ours then.
    FParser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    FParser.setApplicationDescription(
        QStringLiteral(
            "Searches a ticket-listing site for train tickets offered for resale. Without\n"
            "--search or --watch it opens its window; with --search it prints the listings\n"
            "found, with --watch each new offer as a line of JSON until stopped.\n"
            "Settings file: ") +
        TPelmoConfig::DefaultFileName());
    FParser.addHelpOption();
    FParser.addVersionOption();
    FParser.addOption(
        {kHidden,
         QStringLiteral("Start in the tray with the watches running (where the desktop has "
                        "a tray and a watch is remembered; the window shows otherwise).")});
    FParser.addOption(
        {kSearch,
         QStringLiteral("Search for <text> (a train number or a station name) without "
                        "a window and print the listings."),
         QStringLiteral("text")});
    FParser.addOption(
        {kFormat,
         QStringLiteral("How --search prints the listings: tsv (the default), csv or json."),
         QStringLiteral("tsv|csv|json")});
    FParser.addOption(
        {kWatch,
         QStringLiteral("Watch <text> without a window: search it again every interval and "
                        "print each new offer as a line of JSON. May be given up to %1 times.")
             .arg(TWatchList::MaxWatches),
         QStringLiteral("text")});
    FParser.addOption(
        {kWatchRemembered,
         QStringLiteral("Run the watches the window remembers (their words, and whether each "
                        "is on) without a window, at the remembered interval.")});
    FParser.addOption(
        {kInterval,
         QStringLiteral("How often --watch searches again, in minutes: 1 to %1 (5 by default; "
                        "with --watch-remembered, the remembered interval).")
             .arg(kMostMinutes),
         QStringLiteral("minutes")});
    FParser.addOption(
        {kTokenFile,
         QStringLiteral("Where a watch without a window reads the ntfy access token on a "
                        "machine without a secret store: a file only its owner may read."),
         QStringLiteral("file")});
    FParser.addOption(
        {kStats,
         QStringLiteral("Print when the offers of the remembered watch of <text> came in the "
                        "last 30 days and how long they stayed listed, from what was recorded; "
                        "as text, or with --format json as JSON."),
         QStringLiteral("text")});
    FParser.addOption(
        {kListWatches,
         QStringLiteral("Print the remembered watches, one a line: text, words, train types, "
                        "first and last departure date, and on, paused or off.")});
    FParser.addOption({kAddWatch,
                       QStringLiteral("Remember a new watch of <text>, with --words, --types, "
                                      "--from and --to when given."),
                       QStringLiteral("text")});
    FParser.addOption(
        {kEditWatch,
         QStringLiteral("Change the remembered watch of <text>: the --words, --types, --from "
                        "and --to given."),
         QStringLiteral("text")});
    FParser.addOption({kPauseWatch,
                       QStringLiteral("Pause the remembered watch of <text>: it is kept, and "
                                      "not searched until resumed."),
                       QStringLiteral("text")});
    FParser.addOption(
        {kResumeWatch,
         QStringLiteral("Let the paused (or switched off) watch of <text> run again."),
         QStringLiteral("text")});
    FParser.addOption({kRemoveWatch, QStringLiteral("Forget the remembered watch of <text>."),
                       QStringLiteral("text")});
    FParser.addOption(
        {kWords,
         QStringLiteral("With --add-watch or --edit-watch: the words every listing must hold; "
                        "a word starting with - leaves out the listings holding it."),
         QStringLiteral("words")});
    FParser.addOption(
        {kTypes,
         QStringLiteral("With --add-watch or --edit-watch: the train types to tell of, by the "
                        "first letter of the train number: G (G and C), D, Z (Z, T and K) and "
                        "other, joined by commas; none for no type."),
         QStringLiteral("G,D,Z,other")});
    FParser.addOption({kFrom,
                       QStringLiteral("With --add-watch or --edit-watch: the first departure "
                                      "date (2026-12-08 or 2026/12/08; empty: any)."),
                       QStringLiteral("date")});
    FParser.addOption({kTo,
                       QStringLiteral("With --add-watch or --edit-watch: the last departure "
                                      "date (empty: any)."),
                       QStringLiteral("date")});
    FParser.addPositionalArgument(
        QStringLiteral("text"),
        QStringLiteral("Search for <text> in the window. When the window is open already, it\n"
                       "comes to the front and searches <text> there, and this start ends."),
        QStringLiteral("[text]"));
    // Each site address gets its option from the same table that ResolveSiteAddresses walks, so a
    // new row there is enough to make it settable here. The help names the key without its
    // section: "Site/AdListUrl" becomes AdListUrl for --ad-list.
    for (const TSiteSetting& setting : SiteSettings()) {
        const QString key = QString::fromLatin1(setting.Key.Name).section(QLatin1Char('/'), 1);
        FParser.addOption({QString::fromLatin1(setting.Option),
                           QString::fromLatin1(setting.Description) +
                               QStringLiteral(" Overrides ") + key +
                               QStringLiteral(" of the settings file."),
                           QStringLiteral("url")});
    }
    // Unless they are registered, parse() would refuse these as unknown options. The value name
    // matters too: without it, "-platform offscreen" would leave "offscreen" behind as a bare text
    // for the window to search.
    for (const char* name : kQtValueOptions) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        FParser.addOption(option);
    }
    for (const char* name : kQtFlagOptions) {
        QCommandLineOption option(QString::fromLatin1(name), QString());
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        FParser.addOption(option);
    }
}

// Returns false so that a check can store its message and leave in one statement. Callers return
// at once, so Error() tells of the first problem met.
bool TPelmoCommandLine::Refuse(const QString& why) {
    FError = why;
    return false;
}

// Uses the parser's parse(), which reports failure instead of printing and ending the process as
// process() would. The checks run from general to particular, and their order decides which
// message the user sees when several things are wrong.
bool TPelmoCommandLine::Parse(const QStringList& arguments) {
    if (!FParser.parse(arguments)) return Refuse(FParser.errorText());
    // One bare text, for the window only.
    const QStringList bare = FParser.positionalArguments();
    // This also catches an unquoted text with a space: "--search Beijing West" takes "Beijing" as
    // the value and leaves "West" bare, which is refused here instead of being dropped.
    if (bare.size() > 1 || (!bare.isEmpty() && (FParser.isSet(kSearch) || FParser.isSet(kWatch) ||
                                                FParser.isSet(kWatchRemembered))))
        return Refuse(
            QStringLiteral("unexpected argument '%1' (the window takes one text; to search "
                           "without it, use --search)")
                .arg(bare.constLast()));
    // The parser's value() gives the last of several values, so a repeated option would silently
    // lose the earlier ones. Flags hold no values and may be repeated; --watch is meant to be
    // repeated, and ParseWatch checks its texts.
    for (const QString& name : FParser.optionNames())
        if (name != kWatch && FParser.values(name).size() > 1)
            return Refuse(QStringLiteral("--%1 is given more than once").arg(name));
    if (FParser.isSet(kSearch) && FParser.value(kSearch).isEmpty())
        return Refuse(QStringLiteral("--search needs a text to search for"));
    if (FParser.isSet(kWatch) && FParser.isSet(kWatchRemembered))
        return Refuse(QStringLiteral("--watch and --watch-remembered do not go together"));
    if (FParser.isSet(kWatchRemembered) && FParser.isSet(kSearch))
        return Refuse(QStringLiteral("--watch-remembered and --search do not go together"));
    // Called even when no watch is being set up, because it also refuses --words, --types, --from
    // and --to standing alone.
    if (!ParseWatchSetup()) return false;
    // Both ways of watching share the interval and token file rules below.
    const bool watching = FParser.isSet(kWatch) || FParser.isSet(kWatchRemembered);
    // For --watch-remembered the list of texts is empty, so ParseWatch has only the interval left
    // to check.
    if (watching && !ParseWatch()) return false;
    if (FParser.isSet(kInterval) && !watching)
        return Refuse(QStringLiteral("--interval goes with --watch"));
    if (FParser.isSet(kTokenFile) && !watching)
        return Refuse(QStringLiteral("--ntfy-token-file goes with --watch"));
    // An empty name must be refused here, because TokenFile() uses the empty string to mean that
    // the option was not given.
    if (FParser.isSet(kTokenFile) && FParser.value(kTokenFile).isEmpty())
        return Refuse(QStringLiteral("--ntfy-token-file needs the name of a file"));
    // Has to come before the --format check: with --stats that option names a statistics format,
    // which ParseStats reads itself. "--stats G1 --format json" sets FStatsFormat and leaves
    // FFormat at Tsv.
    if (FParser.isSet(kStats) && !ParseStats()) return false;
    if (FParser.isSet(kFormat) && !FParser.isSet(kStats)) {
        if (!FParser.isSet(kSearch))
            return Refuse(QStringLiteral("--format goes with --search or --stats"));
        // An unknown name yields no value, and is refused rather than replaced by the default.
        const std::optional<TListingFormat> format = ListingFormatNamed(FParser.value(kFormat));
        if (!format)
            return Refuse(QStringLiteral("--format takes tsv, csv or json, not '%1'")
                              .arg(FParser.value(kFormat)));
        FFormat = *format;
    }
    return true;
}

// Called only when --stats is set. Checks that it stands without a search, a watch or a bare text,
// then reads --format in its statistics meaning.
bool TPelmoCommandLine::ParseStats() {
    if (FParser.value(kStats).isEmpty())
        return Refuse(QStringLiteral("--stats needs the text of a remembered watch"));
    for (const QString& other : {kSearch, kWatch, kWatchRemembered})
        if (FParser.isSet(other))
            return Refuse(QStringLiteral("--stats and --%1 do not go together").arg(other));
    // Parse lets a single bare text through when neither a search nor a watch is asked for, so it
    // has to be caught here.
    if (!FParser.positionalArguments().isEmpty())
        return Refuse(QStringLiteral("unexpected argument '%1' (--stats takes one text)")
                          .arg(FParser.positionalArguments().constFirst()));
    if (FParser.isSet(kFormat)) {
        const std::optional<TStatsFormat> format = StatsFormatNamed(FParser.value(kFormat));
        if (!format)
            return Refuse(QStringLiteral("--format with --stats takes text or json, not '%1'")
                              .arg(FParser.value(kFormat)));
        FStatsFormat = *format;
    }
    return true;
}

// Checks the texts of --watch and reads the interval for either kind of watching. Parse calls it
// only when one of the two is set.
bool TPelmoCommandLine::ParseWatch() {
    if (FParser.isSet(kSearch))
        return Refuse(QStringLiteral("--watch and --search do not go together"));
    const QStringList texts = FParser.values(kWatch);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (texts[i].isEmpty()) return Refuse(QStringLiteral("--watch needs a text to watch"));
        // indexOf finds the first equal text, so an index below i means a repeat: for G1, D2, G1
        // the third text is found at 0, and 0 < 2. The comparison is exact, so texts differing in
        // case or spaces count as different.
        if (texts.indexOf(texts[i]) < i)
            return Refuse(QStringLiteral("--watch %1 is given more than once").arg(texts[i]));
    }
    if (texts.size() > TWatchList::MaxWatches)
        return Refuse(
            QStringLiteral("--watch may be given at most %1 times").arg(TWatchList::MaxWatches));
    if (FParser.isSet(kInterval)) {
        bool number = false;
        const int minutes = FParser.value(kInterval).toInt(&number);
        // toInt clears the flag for text that is no whole number or does not fit an int, such as
        // "5m". Of the numbers, 1 and 1440 pass, 0 and 1441 do not.
        if (!number || minutes < 1 || minutes > kMostMinutes)
            return Refuse(
                QStringLiteral("--interval takes a number of minutes from 1 to %1, not '%2'")
                    .arg(kMostMinutes)
                    .arg(FParser.value(kInterval)));
        // Without --interval the field stays at 5 minutes. IntervalGiven() is what tells a typed 5
        // from that default, which matters where a remembered interval should apply.
        FInterval = std::chrono::minutes(minutes);
    }
    return true;
}

// Finds the one action asked for, refuses what cannot stand beside it, then fills FSetup with the
// details given. With no action it succeeds and leaves FSetup as it was.
bool TPelmoCommandLine::ParseWatchSetup() {
    using TAction = TWatchSetup::TAction;
    // The pairs refer to the constants above rather than copying them. Their order here, not the
    // order typed, decides which option a conflict message names first.
    const std::pair<const QString&, TAction> actions[] = {
        {kListWatches, TAction::List},   {kAddWatch, TAction::Add},
        {kEditWatch, TAction::Edit},     {kPauseWatch, TAction::Pause},
        {kResumeWatch, TAction::Resume}, {kRemoveWatch, TAction::Remove}};
    // Holds the name of the action found so far; empty means none, which is also how the code
    // below tells whether there is an action at all.
    QString named;
    for (const auto& [name, action] : actions) {
        if (!FParser.isSet(name)) continue;
        if (!named.isEmpty())
            return Refuse(QStringLiteral("--%1 and --%2 do not go together").arg(named, name));
        named = name;
        FSetup.Action = action;
        // Trimmed before the check, so a text of spaces alone is refused like an empty one.
        // --list-watches is a flag and has no text to read.
        if (action != TAction::List) FSetup.Text = FParser.value(name).trimmed();
        if (action != TAction::List && FSetup.Text.isEmpty())
            return Refuse(QStringLiteral("--%1 needs the text of a watch").arg(name));
    }
    // The other actions have no use for these details, so giving one with --pause-watch, say, is
    // told to the user instead of being ignored.
    const bool setting = FSetup.Action == TAction::Add || FSetup.Action == TAction::Edit;
    for (const QString& name : {kWords, kTypes, kFrom, kTo})
        if (FParser.isSet(name) && !setting)
            return Refuse(QStringLiteral("--%1 goes with --add-watch or --edit-watch").arg(name));
    // The checks from here on concern only a run that has an action; without one, --search,
    // --watch and a bare text are allowed.
    if (named.isEmpty()) return true;
    for (const QString& other : {kSearch, kWatch, kWatchRemembered, kHidden, kStats})
        if (FParser.isSet(other))
            return Refuse(QStringLiteral("--%1 and --%2 do not go together").arg(named, other));
    // As with --search, this stops an unquoted text: "--add-watch Beijing West" would otherwise
    // remember a watch of "Beijing".
    if (!FParser.positionalArguments().isEmpty())
        return Refuse(QStringLiteral("unexpected argument '%1' with --%2")
                          .arg(FParser.positionalArguments().constFirst(), named));
    if (FParser.isSet(kWords)) FSetup.Words = FParser.value(kWords);
    if (FParser.isSet(kTypes)) {
        FSetup.Types = ReadTrainTypes(FParser.value(kTypes));
        // No value back means the list could not be read. FSetup.Types has then been overwritten,
        // but the refusal keeps the setup from being used.
        if (!FSetup.Types)
            return Refuse(QStringLiteral("--types takes G, D, Z and other joined by commas, or "
                                         "none; not '%1'")
                              .arg(FParser.value(kTypes)));
    }
    // Three states are kept apart: an option not given leaves its field untouched, an empty text
    // stores a null QDate for any date, and a readable text stores that date.
    for (const auto& [name, date] : {std::pair{kFrom, &FSetup.From}, std::pair{kTo, &FSetup.To}}) {
        if (!FParser.isSet(name)) continue;
        const QString text = FParser.value(name).trimmed();
        *date = text.isEmpty() ? QDate() : ReadDepartureDate(text).value_or(QDate());
        // A null date is right only for an empty text. From any other text it means that
        // ReadDepartureDate found no date, since value_or turned that failure into a null one.
        if (!text.isEmpty() && date->value().isNull())
            return Refuse(QStringLiteral("--%1 takes a date such as 2026-12-08, not '%2'")
                              .arg(name, FParser.value(name)));
    }
    // Compared only when both ends are real dates, because a null date is an open end. The same
    // day for both passes. When --edit-watch gets just one of the two, there is nothing here to
    // compare it with.
    if (FSetup.From && FSetup.To && !FSetup.From->isNull() && !FSetup.To->isNull() &&
        *FSetup.From > *FSetup.To)
        return Refuse(QStringLiteral("--from %1 comes after --to %2")
                          .arg(FParser.value(kFrom), FParser.value(kTo)));
    return true;
}

bool TPelmoCommandLine::WantsHidden() const {
    return FParser.isSet(kHidden);
}

// --help-all is an option of its own that addHelpOption() registers beside --help, so asking for
// kHelp alone would miss it.
bool TPelmoCommandLine::WantsHelp() const {
    return FParser.isSet(kHelp) || FParser.isSet(QStringLiteral("help-all"));
}

bool TPelmoCommandLine::WantsVersion() const {
    return FParser.isSet(kVersion);
}

// After a successful Parse a value here is never empty, as --search with an empty text is refused.
std::optional<QString> TPelmoCommandLine::SearchText() const {
    if (!FParser.isSet(kSearch)) return std::nullopt;
    return FParser.value(kSearch);
}

std::optional<QString> TPelmoCommandLine::StatsText() const {
    if (!FParser.isSet(kStats)) return std::nullopt;
    return FParser.value(kStats);
}

// Parse lets at most one bare text through, so the first is the only one.
QString TPelmoCommandLine::WindowText() const {
    const QStringList bare = FParser.positionalArguments();
    return bare.isEmpty() ? QString() : bare.constFirst();
}

QStringList TPelmoCommandLine::WatchTexts() const {
    return FParser.values(kWatch);
}

bool TPelmoCommandLine::WantsRememberedWatches() const {
    return FParser.isSet(kWatchRemembered);
}

bool TPelmoCommandLine::IntervalGiven() const {
    return FParser.isSet(kInterval);
}

// The parser returns an empty string for an option that is not set.
QString TPelmoCommandLine::TokenFile() const {
    return FParser.value(kTokenFile);
}

// Keeps "not given" apart from "given as empty", as the lookup passed to ResolveSiteAddresses
// must: an empty address typed by the user is then refused, not taken for the default.
std::optional<QString> TPelmoCommandLine::Given(const QString& option) const {
    if (!FParser.isSet(option)) return std::nullopt;
    return FParser.value(option);
}
