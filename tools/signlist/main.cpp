// Makes an Ed25519 key pair for update lists and signs lists with it.
#include "listsigning.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

namespace
{

// Exit code 2 marks a wrong command line, apart from the 1 that fail returns.
int usage()
{
    QTextStream(stderr) << "usage: lumora-signlist keygen PRIVATE.pem\n"
                           "       lumora-signlist pubkey PRIVATE.pem\n"
                           "       lumora-signlist sign PRIVATE.pem LIST [SIGNATURE]\n"
                           "keygen writes a new private key (readable by its owner only) and "
                           "prints the public key\nfor the build option LV_UPDATE_PUBKEY; sign "
                           "writes LIST.sig unless SIGNATURE is given.\n";
    return 2;
}

// On failure to open, out keeps its old content. An empty file still counts as read, so an empty
// list can be signed.
bool readFile(const QString &path, QByteArray &out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    out = f.readAll();
    return true;
}

int fail(const QString &message)
{
    QTextStream(stderr) << message << '\n';
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // With the program name dropped, args[0] is the command and args[1] the key path, so "sign
    // k.pem a.txt" has size 3.
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return usage();
    const QString command = args[0];
    QTextStream out(stdout);
    // keygen comes before the key is read, since its file must not exist yet.
    if (command == "keygen" && args.size() == 2) {
        const SigningKeys keys = makeSigningKeys();
        QFile f(args[1]);
        // NewOnly makes the open itself fail on an existing file, so a key that appears after the
        // exists() test is not overwritten either.
        if (keys.privatePem.isEmpty() || f.exists() ||
            !f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return fail("cannot write a new key to " + args[1]);
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        f.write(keys.privatePem);
        out << keys.publicKey << '\n';
        return 0;
    }
    QByteArray pem;
    // The remaining commands share this check, so an unknown command with a bad key reports the
    // key, not the usage.
    if (!readFile(args[1], pem) || publicKeyOf(pem).isEmpty())
        return fail("no Ed25519 private key in " + args[1]);
    if (command == "pubkey" && args.size() == 2) {
        out << publicKeyOf(pem) << '\n';
        return 0;
    }
    if (command == "sign" && (args.size() == 3 || args.size() == 4)) {
        QByteArray list;
        if (!readFile(args[2], list))
            return fail("cannot read " + args[2]);
        const QByteArray signature = signList(pem, list);
        if (signature.isEmpty())
            return fail("cannot sign with the key in " + args[1]);
        // The suffix is added to the full name: a.txt gives a.txt.sig.
        QFile sig(args.size() == 4 ? args[3] : args[2] + ".sig");
        const QByteArray text = signature + '\n';
        // QFile buffers writes, so a full disk may show only at flush. Checking it keeps exit code
        // 0 for a signature that was handed to the system.
        if (!sig.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            sig.write(text) != text.size() || !sig.flush())
            return fail("cannot write " + sig.fileName() + ": " + sig.errorString());
        return 0;
    }
    return usage();
}
