#include "db/QueryParams.h"

namespace QueryParams {

namespace {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

class Parser {
public:
    explicit Parser(const QString& sql) : text(sql) { }

    Parsed Run()
    {
        while (pos < text.size()) {
            const QChar c = text[pos];
            if (c == u'\'' || c == u'"')
                copyQuoted(c, true);
            else if (c == u'`')
                copyQuoted(c, false);
            else if (c == u'#')
                copyComment(1, QStringLiteral("\n"));
            else if (startsLineComment())
                copyComment(2, QStringLiteral("\n"));
            else if (c == u'/' && peek(1) == u'*')
                copyComment(2, QStringLiteral("*/"));
            else if (c == u':')
                takeColon();
            else
                result.sql += text[pos++];
        }
        return result;
    }

private:
    QChar peek(qsizetype ahead) const { return pos + ahead < text.size() ? text[pos + ahead] : QChar(); }

    // MySQL starts a "--" comment only when a blank or control character follows.
    bool startsLineComment() const
    {
        if (text[pos] != u'-' || peek(1) != u'-')
            return false;
        const QChar next = peek(2);
        return next.isNull() || next.isSpace() || next.category() == QChar::Other_Control;
    }

    // Copies a literal or quoted identifier whole; a doubled quote simply
    // closes and reopens it. Backslash escapes apply in string literals only.
    void copyQuoted(QChar quote, bool backslashEscapes)
    {
        result.sql += text[pos++];
        while (pos < text.size()) {
            const QChar c = text[pos++];
            result.sql += c;
            if (backslashEscapes && c == u'\\' && pos < text.size())
                result.sql += text[pos++];
            else if (c == quote)
                return;
        }
    }

    void copyComment(qsizetype openerLength, const QString& terminator)
    {
        const qsizetype end = text.indexOf(terminator, pos + openerLength);
        const qsizetype stop = end < 0 ? text.size() : end + terminator.size();
        result.sql += text.mid(pos, stop - pos);
        pos = stop;
    }

    void takeColon()
    {
        if (peek(1) == u':') {
            result.sql += u':';
            pos += 2;
            return;
        }
        qsizetype end = pos + 1;
        while (end < text.size() && isNameChar(text[end]))
            ++end;
        if (end == pos + 1) {
            result.sql += text[pos++];
            return;
        }
        result.names << text.mid(pos + 1, end - pos - 1);
        result.sql += u'?';
        pos = end;
    }

    const QString& text;
    qsizetype pos = 0;
    Parsed result;
};

}

Parsed Parse(const QString& sql)
{
    // Most statements have no parameter at all; long ones (a whole list in
    // one statement) need not be copied character by character then.
    if (!sql.contains(u':'))
        return {sql, {}};
    return Parser(sql).Run();
}

}
