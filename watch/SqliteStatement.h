#pragma once

#include <QString>
#include <QtGlobal>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One statement on a SQLite connection. A kept one is prepared once for the
// connection's life (SQLite prepares it again by itself if the schema
// changes). Values are bound by index, counted from 1 as SQLite counts them;
// text and blobs are not copied, so what is bound must outlive the step. The
// first failed bind is kept and given back by Step, so a use checks once.
class TSqliteStatement {
public:
    TSqliteStatement() = default;
    ~TSqliteStatement() { Finalize(); }
    TSqliteStatement(const TSqliteStatement&) = delete;
    TSqliteStatement& operator=(const TSqliteStatement&) = delete;

    // SQLITE_OK, or SQLite's code of what went wrong.
    int Prepare(sqlite3* Db, std::string_view Sql, bool Kept);
    void Finalize();
    bool IsPrepared() const { return FStatement != nullptr; }

    void Bind(int Index, qint64 Value);
    // As UTF-8 text, the file's encoding, made in a buffer the statement
    // keeps for that index: binding costs no allocation once it is grown.
    void Bind(int Index, const QString& Text);
    void BindBlob(int Index, std::string_view Bytes);

    // SQLITE_ROW, SQLITE_DONE, or the code of what went wrong.
    int Step();
    // Ready for the next use, the values still bound.
    void Reset();
    void ClearBindings();

    // The columns of the row Step gave, counted from 0.
    bool IsNull(int Column) const;
    qint64 Int(int Column) const;
    QString Text(int Column) const;
    // The text's UTF-8 bytes, valid until the next Step or Reset.
    std::string_view Utf8(int Column) const;
    // Valid until the next Step or Reset.
    std::string_view Blob(int Column) const;

private:
    void Keep(int Code);

    sqlite3_stmt* FStatement = nullptr;
    int FBindError = 0;
    std::vector<std::string> FUtf8;  // the text bound at each index, from 1
};

// A use of a statement: ends with the statement reset and its values unbound,
// on every path out, so none keeps a read open or a pointer to text gone.
class TSqliteUse {
public:
    explicit TSqliteUse(TSqliteStatement* Statement) : FStatement(Statement) {}
    ~TSqliteUse() {
        if (!FStatement) return;
        FStatement->Reset();
        FStatement->ClearBindings();
    }
    TSqliteUse(const TSqliteUse&) = delete;
    TSqliteUse& operator=(const TSqliteUse&) = delete;

    explicit operator bool() const { return FStatement != nullptr; }
    TSqliteStatement* operator->() const { return FStatement; }
    TSqliteStatement& operator*() const { return *FStatement; }

private:
    TSqliteStatement* const FStatement;
};
