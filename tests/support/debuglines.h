#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QMap>
#include <QProcessEnvironment>

// The suite runs with every debug category off (QT_LOGGING_RULES="*.debug=false"), as a user's
// machine may: a test that reads a category's debug lines turns that category on itself.

// In this process, whatever QT_LOGGING_RULES says (those rules outrank setFilterRules); on or
// off, so a test can also show that nothing depends on them.
inline void showDebugLines(const char *category, bool on = true)
{
    static QMap<QByteArray, bool> chosen;
    static QLoggingCategory::CategoryFilter rules = nullptr;
    chosen[category] = on;
    const QLoggingCategory::CategoryFilter filter = [](QLoggingCategory *c) {
        if (rules)
            rules(c);
        const auto it = chosen.constFind(c->categoryName());
        if (it != chosen.constEnd())
            c->setEnabled(QtDebugMsg, *it);
    };
    const QLoggingCategory::CategoryFilter previous = QLoggingCategory::installFilter(filter);
    if (previous != filter)
        rules = previous;
}

// In a program a test starts with this environment.
inline void showDebugLines(QProcessEnvironment *env, const char *category)
{
    const QString rules = env->value("QT_LOGGING_RULES");
    env->insert("QT_LOGGING_RULES", (rules.isEmpty() ? QString() : rules + ';') +
                                        QString::fromLatin1(category) + ".debug=true");
}
