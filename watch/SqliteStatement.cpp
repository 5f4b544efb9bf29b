/*
 * Wraps the SQLite cycle of preparing, binding, stepping, reading columns and resetting. Prepare
 * makes one text buffer per parameter, Bind encodes into it and gives SQLite the pointer, and Step
 * runs the statement unless an earlier bind failed. Reset clears that remembered failure but
 * leaves the values bound.
 */
#include "watch/SqliteStatement.h"

#include <sqlite3.h>

#include <QStringEncoder>

int TSqliteStatement::Prepare(sqlite3* Db, std::string_view Sql, bool Kept) {
    // Lets the same object be prepared again without leaking the earlier statement; finalizing a
    // null one does nothing.
    Finalize();
    const int code = sqlite3_prepare_v3(Db, Sql.data(), static_cast<int>(Sql.size()),
                                        Kept ? SQLITE_PREPARE_PERSISTENT : 0, &FStatement, nullptr);
    // One buffer per index, made now: a short text lives inside its string,
    // so the strings must never move while SQLite points into them.
    FUtf8 = std::vector<std::string>(
        static_cast<size_t>(FStatement ? sqlite3_bind_parameter_count(FStatement) : 0));
    return code;
}

void TSqliteStatement::Finalize() {
    sqlite3_finalize(FStatement);
    FStatement = nullptr;
    FBindError = 0;
}

void TSqliteStatement::Keep(int Code) {
    if (Code != SQLITE_OK && FBindError == 0) FBindError = Code;
}

void TSqliteStatement::Bind(int Index, qint64 Value) {
    Keep(sqlite3_bind_int64(FStatement, Index, Value));
}

void TSqliteStatement::Bind(int Index, const QString& Text) {
    // Checked before the buffer is indexed: with two parameters, 0 and 3 both give SQLITE_RANGE.
    if (Index < 1 || static_cast<size_t>(Index) > FUtf8.size()) return Keep(SQLITE_RANGE);
    std::string& utf8 = FUtf8[static_cast<size_t>(Index) - 1];
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // requiredSpace is an upper bound, so the length bound below is measured from where the
    // encoder stopped, not from the string's size.
    utf8.resize(static_cast<size_t>(encoder.requiredSpace(Text.size())));
    const char* end = encoder.appendToBuffer(utf8.data(), Text);
    // Never a null pointer, so even a null string is bound as empty text.
    Keep(sqlite3_bind_text64(FStatement, Index, utf8.data(),
                             static_cast<sqlite3_uint64>(end - utf8.data()), SQLITE_STATIC,
                             SQLITE_UTF8));
}

void TSqliteStatement::BindBlob(int Index, std::string_view Bytes) {
    // A blob of no bytes, not NULL: SQLite takes a null pointer for NULL.
    static const char kNothing = 0;
    Keep(sqlite3_bind_blob64(FStatement, Index, Bytes.empty() ? &kNothing : Bytes.data(),
                             Bytes.size(), SQLITE_STATIC));
}

int TSqliteStatement::Step() {
    // Running anyway would use NULL, or the previous value, for the parameter whose bind failed.
    if (FBindError != 0) return FBindError;
    return sqlite3_step(FStatement);
}

void TSqliteStatement::Reset() {
    // The code sqlite3_reset returns repeats the failure of the last step, which Step has already
    // given back.
    sqlite3_reset(FStatement);
    FBindError = 0;
}

void TSqliteStatement::ClearBindings() {
    sqlite3_clear_bindings(FStatement);
}

bool TSqliteStatement::IsNull(int Column) const {
    // Ask this before reading the column as another type: after a conversion SQLite no longer
    // defines the column's type.
    return sqlite3_column_type(FStatement, Column) == SQLITE_NULL;
}

qint64 TSqliteStatement::Int(int Column) const {
    return sqlite3_column_int64(FStatement, Column);
}

QString TSqliteStatement::Text(int Column) const {
    const std::string_view text = Utf8(Column);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string_view TSqliteStatement::Utf8(int Column) const {
    // The text is fetched before its size, since fetching may convert the value to UTF-8 and the
    // size must be that of the converted form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStatement, Column));
    const int size = sqlite3_column_bytes(FStatement, Column);
    return text ? std::string_view(text, static_cast<size_t>(size)) : std::string_view();
}

std::string_view TSqliteStatement::Blob(int Column) const {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(FStatement, Column));
    const int size = sqlite3_column_bytes(FStatement, Column);
    // A blob of no bytes also comes back as a null pointer, so only IsNull tells it from NULL.
    return bytes ? std::string_view(bytes, static_cast<size_t>(size)) : std::string_view();
}
