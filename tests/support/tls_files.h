/*
 * Makes throwaway certificates by running openssl step by step: two self-signed authorities, then
 * a server key with its signing request, then the certificate that the first authority signs from
 * it. The caller gets the paths in a TlsFiles, whose temporary folder holds the files and removes
 * them when it is destroyed, so it must outlive whatever reads them.
 */
#pragma once

// A certificate authority, a server certificate it signed for the names
// given, and a second authority that signed nothing, as openssl makes them
// in a folder of their own.
#include <memory>
#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

struct TlsFiles {
    QTemporaryDir folder;
    QString ca;
    QString other_ca;
    QString certificate;
    QString key;
};

inline void run_openssl(const QStringList& arguments)
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // False too when openssl cannot be started or takes over a minute.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        throw std::runtime_error("openssl " + arguments.join(' ').toStdString() + ": "
                                 + openssl.readAll().toStdString());
    }
}

// Needs at least one name: the first also becomes the certificate's common name.
inline std::unique_ptr<TlsFiles> make_tls_files(const QStringList& names)
{
    auto files = std::make_unique<TlsFiles>();
    const QDir dir(files->folder.path());
    // With -nodes the key has no passphrase, so a server can load it unattended.
    const QStringList ec_key = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    for (const QString& authority : {QStringLiteral("ca"), QStringLiteral("other_ca")}) {
        run_openssl(QStringList{"req", "-x509", "-days", "2", "-subj", "/CN=test " + authority} + ec_key
                    + QStringList{"-keyout", dir.filePath(authority + ".key"), "-out",
                                  dir.filePath(authority + ".crt")});
    }
    run_openssl(QStringList{"req", "-new", "-subj", "/CN=" + names.first()} + ec_key
                + QStringList{"-keyout", dir.filePath("server.key"), "-out", dir.filePath("server.csr")});
    QFile extensions(dir.filePath("server.ext"));
    if (!extensions.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot write server.ext");
    }
    // localhost and db.test give "subjectAltName=DNS:localhost,DNS:db.test".
    extensions.write(("subjectAltName=DNS:" + names.join(",DNS:") + "\n").toUtf8());
    // Closed before openssl reads it, as the text may still be in the buffer until then.
    extensions.close();
    // The names come from the extension file, as the request carries only the subject.
    // -CAcreateserial makes the serial number file that the new authority does not have yet.
    run_openssl({"x509", "-req", "-days", "2", "-in", dir.filePath("server.csr"), "-CA", dir.filePath("ca.crt"),
                 "-CAkey", dir.filePath("ca.key"), "-CAcreateserial", "-extfile", dir.filePath("server.ext"),
                 "-out", dir.filePath("server.crt")});
    files->ca = dir.filePath("ca.crt");
    files->other_ca = dir.filePath("other_ca.crt");
    files->certificate = dir.filePath("server.crt");
    files->key = dir.filePath("server.key");
    return files;
}
