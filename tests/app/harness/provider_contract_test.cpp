#include <QMetaMethod>
#include <gmock/gmock.h>

#include "ConnectionProvider.h"
#include "support/app/FakeConnectionProvider.h"

namespace {

// Every signal and slot of the provider's contract (the SIGNAL_ and SLOT_
// methods) as name and argument types, in the order declared.
QStringList contractOf(const QMetaObject& meta)
{
    QStringList methods;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.access() != QMetaMethod::Public)
            continue;
        const QByteArray name = method.name();
        if (!name.startsWith("SIGNAL_") && !name.startsWith("SLOT_"))
            continue;
        QStringList types;
        for (int p = 0; p < method.parameterCount(); ++p)
            types << QString::fromLatin1(QMetaType::typeName(method.parameterType(p)));
        methods << QStringLiteral("%0(%1)").arg(QString::fromLatin1(name), types.join(QLatin1Char(',')));
    }
    return methods;
}

}  // namespace

// The fake stands in for the provider only while the two agree: every
// signal and slot, with the same argument types, and nothing else.
TEST(provider_contract_test, fake_declares_exactly_the_providers_signals_and_slots)
{
    const QStringList real = contractOf(VantorLib::ConnectionProvider::staticMetaObject);
    const QStringList fake = contractOf(FakeConnectionProvider::staticMetaObject);
    ASSERT_GT(real.size(), 80);
    EXPECT_THAT(fake, testing::UnorderedElementsAreArray(real));
}
