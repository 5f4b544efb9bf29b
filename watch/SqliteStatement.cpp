#include "watch/SqliteStatement.h"

#include <sqlite3.h>

int TSqliteStatement::Prepare(sqlite3* Db, std::string_view Sql, bool Kept) {
    Finalize();
    return sqlite3_prepare_v3(Db, Sql.data(), static_cast<int>(Sql.size()),
                              Kept ? SQLITE_PREPARE_PERSISTENT : 0, &FStatement, nullptr);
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
    // utf16() is never null, so even a null string is bound as empty text.
    Keep(sqlite3_bind_text64(FStatement, Index, reinterpret_cast<const char*>(Text.utf16()),
                             static_cast<sqlite3_uint64>(Text.size()) * sizeof(char16_t),
                             SQLITE_STATIC, SQLITE_UTF16));
}

void TSqliteStatement::BindBlob(int Index, std::string_view Bytes) {
    // A blob of no bytes, not NULL: SQLite takes a null pointer for NULL.
    static const char kNothing = 0;
    Keep(sqlite3_bind_blob64(FStatement, Index, Bytes.empty() ? &kNothing : Bytes.data(),
                             Bytes.size(), SQLITE_STATIC));
}

int TSqliteStatement::Step() {
    if (FBindError != 0) return FBindError;
    return sqlite3_step(FStatement);
}

void TSqliteStatement::Reset() {
    sqlite3_reset(FStatement);
    FBindError = 0;
}

void TSqliteStatement::ClearBindings() {
    sqlite3_clear_bindings(FStatement);
}

bool TSqliteStatement::IsNull(int Column) const {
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
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStatement, Column));
    const int size = sqlite3_column_bytes(FStatement, Column);
    return text ? std::string_view(text, static_cast<size_t>(size)) : std::string_view();
}

std::string_view TSqliteStatement::Blob(int Column) const {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(FStatement, Column));
    const int size = sqlite3_column_bytes(FStatement, Column);
    return bytes ? std::string_view(bytes, static_cast<size_t>(size)) : std::string_view();
}
