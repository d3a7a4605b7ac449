#include "SecretForms.h"

#include <algorithm>

namespace VantorLib {

namespace {

const int kNoFollowing = -1;

QString hex(uint value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0'));
}

QChar lowered(QChar c)
{
    const ushort code = c.unicode();
    return code >= 'A' && code <= 'Z' ? QChar(ushort(code + ('a' - 'A'))) : c;
}

}  // namespace

SecretForms::SecretForms(const QStringList& secrets)
    : _startCharacters(0x10000)
{
    for (const QString& secret : secrets)
        add(secret);
}

// A secret is a chain of characters; each character's forms begin at one
// list of first states, and each form's last state points at the list of
// the next character (or at none, for the secret's last).
void SecretForms::add(const QString& secret)
{
    const QVector<uint> codes = secret.toUcs4();
    if (codes.isEmpty())
        return;
    int longest = 0;
    QVector<int> lists;
    for (const uint code : codes)
        lists << addCharacter(code, longest);
    for (int i = 0; i < lists.size(); ++i) {
        const int following = i + 1 < lists.size() ? lists.at(i + 1) : kNoFollowing;
        for (int first : _firsts.at(lists.at(i))) {
            int last = first;
            while (_states.at(last).next >= 0)
                last = _states.at(last).next;
            _states[last].following = following;
        }
    }
    for (int first : _firsts.at(lists.first())) {
        const State& state = _states.at(first);
        _starts[state.expected.unicode()] << first;
        _startCharacters.setBit(state.expected.unicode());
        if (state.anyCase) {
            const QChar upper = state.expected.toUpper();
            _starts[upper.unicode()] << first;
            _startCharacters.setBit(upper.unicode());
        }
    }
    _longestForm = std::max(_longestForm, longest);
}

int SecretForms::addCharacter(uint code, int& longest)
{
    const QString character = QString::fromUcs4(&code, 1);
    QVector<QPair<QString, bool>> forms{{character, false}};
    QString percent;
    for (const char byte : character.toUtf8())
        percent += QLatin1Char('%') + hex(uchar(byte), 2);
    forms.append({percent, true});
    if (code <= 0xFFFF)
        forms.append({QStringLiteral("\\u") + hex(code, 4), true});
    if (code == ' ')
        forms.append({QStringLiteral("+"), false});
    if (code == '/' || code == '"' || code == '\\')
        forms.append({QLatin1Char('\\') + character, false});
    QVector<int> firsts;
    int longestHere = 0;
    for (const auto& form : forms) {
        firsts << addForm(form.first, form.second);
        longestHere = std::max(longestHere, int(form.first.size()));
    }
    longest += longestHere;
    _firsts << firsts;
    return _firsts.size() - 1;
}

int SecretForms::addForm(const QString& form, bool anyCase)
{
    const int first = _states.size();
    for (int i = 0; i < form.size(); ++i) {
        State state;
        state.expected = anyCase ? lowered(form.at(i)) : form.at(i);
        state.anyCase = anyCase;
        state.next = i + 1 < form.size() ? first + i + 1 : -1;
        _states << state;
    }
    return first;
}

bool SecretForms::accepts(const State& state, QChar c) const
{
    return state.expected == (state.anyCase ? lowered(c) : c);
}

// Every partial match goes on at once (at most one per state, the one that
// began first), so that no character of the text is looked at more often
// than there are states.
QVector<SecretForms::Stretch> SecretForms::find(const QString& text) const
{
    QVector<Stretch> found;
    if (isEmpty())
        return found;
    // Which states have a thread at a step: kept by each thread from call
    // to call, so that it is cleared only when it grows (the steps count on).
    thread_local QVector<quint64> seen;
    thread_local quint64 step = 0;
    QVector<Thread> threads;
    QVector<Thread> next;
    for (int at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        const bool starts = _startCharacters.testBit(c.unicode());
        if (threads.isEmpty() && !starts)
            continue;
        if (seen.size() < _states.size())
            seen.resize(_states.size());
        ++step;
        next.clear();
        for (const Thread& thread : threads) {
            if (accepts(_states.at(thread.state), c))
                advance(thread, at + 1, next, found, seen, step);
        }
        const auto firsts = starts ? _starts.constFind(c.unicode()) : _starts.constEnd();
        if (firsts != _starts.constEnd()) {
            for (int first : *firsts) {
                if (accepts(_states.at(first), c))
                    advance({first, at}, at + 1, next, found, seen, step);
            }
        }
        threads.swap(next);
    }
    std::sort(found.begin(), found.end());
    QVector<Stretch> joined;
    for (const Stretch& stretch : found) {
        if (!joined.isEmpty() && stretch.first < joined.last().second)
            joined.last().second = std::max(joined.last().second, stretch.second);
        else
            joined << stretch;
    }
    return joined;
}

// thread's state took the character before end.
void SecretForms::advance(const Thread& thread, int end, QVector<Thread>& next, QVector<Stretch>& found,
                          QVector<quint64>& seen, quint64 step) const
{
    const auto keep = [&](int state) {
        if (seen.at(state) == step)
            return;
        seen[state] = step;
        next.append({state, thread.start});
    };
    const State& state = _states.at(thread.state);
    if (state.next >= 0) {
        keep(state.next);
        return;
    }
    if (state.following == kNoFollowing) {
        found.append({thread.start, end});
        return;
    }
    for (int first : _firsts.at(state.following))
        keep(first);
}

}  // namespace VantorLib
