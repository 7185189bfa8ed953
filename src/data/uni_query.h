#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "data/result_set.h"
#include "data/statement.h"

namespace ledora {

class UniConnection;

// One column value of the current row. NULL reads as "" or 0.
class UniField {
public:
    UniField(const QString& queryName, const QString& column, const QVariant& value)
        : queryName_(queryName), column_(column), value_(value) {}
    QString AsString() const;
    static QString textOf(const QVariant& value);  // what AsString gives for a value
    double AsFloat() const;    // throws ledora::Error naming column and value when not a number
    qint32 AsInteger() const;  // throws also when the value does not fit 32 bits
    bool IsNull() const;
    const QVariant& value() const { return value_; }

private:
    QString queryName_;
    QString column_;
    QVariant value_;
};

// A query object with the statement built as lines of text and values. Open reads the whole result at once,
// so a loop sees the rows as they were when it opened, whatever the same connection does meanwhile.
class UniQuery {
public:
    class Lines {
    public:
        void Clear();
        void Add(const QString& line);
        // A line with values at their places.
        void Add(const Statement& line);
        // The text with the values written in, as the trace shows it.
        QString Text() const { return statement().text(); }
        Statement statement() const { return Statement::joined(lines_); }

    private:
        friend class UniQuery;
        explicit Lines(UniQuery& owner) : owner_(owner) {}
        UniQuery& owner_;
        std::vector<Statement> lines_;
    };

    UniQuery(QString name, UniConnection& connection);
    ~UniQuery();
    UniQuery(const UniQuery&) = delete;
    UniQuery& operator=(const UniQuery&) = delete;

    Lines SQL;

    void Open();
    // The next Open keeps only these columns of each row, for a loop over many rows that reads few
    // of their columns; reading another one then throws. Later Opens keep all again.
    void keepOnly(const QStringList& columns);
    void ExecSQL();
    void Close();
    bool Active() const { return active_; }
    bool Eof() const;
    void Next();
    UniField FieldByName(const QString& name) const;
    // FieldByName(column).AsString() for a column named by a literal, without the field object:
    // the jobs read a text column of every row.
    QString FieldText(QLatin1StringView column) const;
    const QString& name() const { return name_; }

private:
    void textChanged();
    // The column's index when the current result has it and kept it; throws naming it otherwise.
    // Name: the name as asked for, a QString or a literal's view.
    template <typename Name>
    int readable(int column, const Name& name) const;
    std::optional<std::size_t> currentRow() const;

    QString name_;
    UniConnection& connection_;
    bool active_ = false;
    ResultSet result_;
    std::size_t position_ = 0;
};

} // namespace ledora
