#pragma once
#include <QObject>
#include <QString>
#include <functional>

// Makes the application's one connection provider, a child of parent whose
// offline root is offlineRoot. The application controller reaches the
// provider by its signal and slot names only, so any object that declares
// them serves: the default makes the real VantorLib::ConnectionProvider
// (which starts device discovery), tests make a fake with the same
// signatures.
using ConnectionProviderFactory = std::function<QObject*(QObject* parent, const QString& offlineRoot)>;

ConnectionProviderFactory defaultConnectionProviderFactory();
