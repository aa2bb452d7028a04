#include "support/Rows.h"
#include "support/TestFiles.h"

#include "engine/Checksum.h"
#include "engine/keys/KeyCertificate.h"
#include "engine/keys/KeyGenerator.h"
#include "engine/keys/KnownHosts.h"
#include "engine/sftp/SftpAttributes.h"
#include "engine/sftp/SftpNames.h"
#include "engine/sftp/SftpPacket.h"
#include "engine/sftp/SftpProtocol.h"
#include "engine/sftp/SftpRawCommand.h"
#include "engine/sftp/SftpReader.h"
#include "engine/sftp/SftpStatus.h"
#include "engine/sftp/SshHostKey.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <openssl/evp.h>

Q_DECLARE_METATYPE(SftpRawCommand)
Q_DECLARE_METATYPE(HostKeyMatch)
Q_DECLARE_METATYPE(ListItem::Kind)
Q_DECLARE_METATYPE(KeyAlgorithm)

using namespace TestFiles;

namespace
{
const QByteArray kSecret = "s3cret pass";
const QString kLeafSubject = QStringLiteral("C = TW, ST = 臺灣, L = 臺北, O = 測試公司, OU = 開發部, "
                                            "CN = 伺服器.example, emailAddress = admin@example.com");

struct ToolRun
{
    int exitCode = -1;
    QByteArray output; // standard output and error
};

ToolRun Run(const QString& program, const QStringList& arguments, const QString& folder = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAll()};
}

// The line of openssl's text output that starts with start, trimmed.
QByteArray Line(const QByteArray& text, const QByteArray& start)
{
    for (const QByteArray& line : text.split('\n'))
        if (line.trimmed().startsWith(start))
            return line.trimmed();
    return {};
}

// "type base64" of an OpenSSH public key line.
QByteArray TypeAndKey(const QByteArray& line)
{
    const QList<QByteArray> fields = line.trimmed().split(' ');
    return fields.value(0) + ' ' + fields.value(1);
}

// The fields of a name as openssl writes it, "C = TW, ST = ...".
QMap<CertificateField, QString> Fields(const QString& name)
{
    const QStringList keys{"C", "ST", "L", "O", "OU", "CN", "emailAddress"};
    QMap<CertificateField, QString> fields;
    for (const QString& part : name.split(", "))
        fields.insert(CertificateField(keys.indexOf(part.section(" = ", 0, 0))), part.section(" = ", 1));
    return fields;
}

QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(text);
}

SshHostKey KeyOf(const QByteArray& line)
{
    return SshHostKey::FromBlob(QByteArray::fromBase64(line.split(' ').value(1))).value_or(SshHostKey{});
}

SftpRawCommand Raw(SftpRawCommand::Kind kind, const QByteArray& verb, quint32 mode = 0,
                   const QByteArray& path = {}, const QDateTime& time = {})
{
    return {kind, verb, mode, time, path};
}
} // namespace

// The SFTP protocol's parsers, host keys and known_hosts, checksums, and key and certificate files.
class TestSftpParsers : public QObject
{
    Q_OBJECT

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    // What OpenSSH derives from each key made for the tests, "type base64".
    QHash<QString, QByteArray> m_public;

private Q_SLOTS:
    void initTestCase()
    {
        // Run by the shell: %1 is the pass phrase for openssl, %2 for ssh-keygen, %0 an empty one. A
        // certificate authority and a server certificate it signed, with Traditional Chinese names.
        const QStringList steps = {
            "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa_pkcs8.pem",
            "openssl pkey -in rsa_pkcs8.pem -traditional -out rsa_pkcs1.pem",
            "openssl pkey -in rsa_pkcs8.pem -aes256 -passout %1 -out rsa_pkcs8_enc.pem",
            "openssl pkey -in rsa_pkcs8.pem -traditional -aes256 -passout %1 -out rsa_pkcs1_enc.pem",
            "openssl pkey -in rsa_pkcs8.pem -outform DER -out rsa.der",
            "openssl pkcs8 -topk8 -in rsa_pkcs8.pem -outform DER -v2 aes256 -passout %1 -out rsa_enc.der",
            "openssl pkey -in rsa_pkcs8.pem -pubout -out rsa_public.pem",
            "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec_pkcs8.pem",
            "openssl pkey -in ec_pkcs8.pem -traditional -out ec_sec1.pem",
            "openssl genpkey -algorithm ED25519 -out ed25519.pem",
            "ssh-keygen -q -t ed25519 -N %0 -f openssh_ed25519",
            "ssh-keygen -q -t ed25519 -N %2 -f openssh_ed25519_enc",
            "ssh-keygen -q -t rsa -b 2048 -N %0 -f openssh_rsa",
            "ssh-keygen -q -t ecdsa -N %0 -f openssh_ecdsa",
            "openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -keyout ca.key -out ca.pem -utf8 -subj "
            "\"/C=US/O=Example CA Org/OU=Roots/CN=Example Root CA\"",
            "openssl req -new -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr -utf8 -subj "
            "/C=TW/ST=臺灣/L=臺北/O=測試公司/OU=開發部/CN=伺服器.example/emailAddress=admin@example.com",
            "openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -set_serial 7 -days 30 -out leaf.pem",
            "openssl x509 -in leaf.pem -outform DER -out leaf.der",
            "openssl pkcs12 -export -in leaf.pem -inkey leaf.key -passout %1 -out leaf.p12",
        };
        const QString secret = '\'' + QString::fromUtf8(kSecret) + '\'';
        for (const QString& step : steps)
        {
            const QString line =
                QString(step).replace("%0", "''").replace("%1", "pass:" + secret).replace("%2", secret);
            const ToolRun run = Run("/bin/sh", {"-c", line}, m_dir.path());
            QVERIFY2(run.exitCode == 0, qPrintable(line + '\n' + run.output));
        }
        QVERIFY(
            WriteFile(Path("garbage"),
                      "-----BEGIN PRIVATE KEY-----\nnot base64 at all\n-----END PRIVATE KEY-----\n\x01\x02"));

        // The public keys as OpenSSH sees them. ssh-keygen reads no Ed25519 key in PKCS#8: that one comes
        // from its raw public key bytes.
        for (const QString name : {"rsa_pkcs1.pem", "ec_sec1.pem", "leaf.key"})
            m_public[name] = TypeAndKey(Run("ssh-keygen", {"-y", "-f", Path(name)}).output);
        for (const QString name : {"openssh_ed25519", "openssh_rsa", "openssh_ed25519_enc"})
            m_public[name] = TypeAndKey(ReadFile(Path(name + ".pub")));
        const QByteArray raw =
            Run("openssl", {"pkey", "-in", Path("ed25519.pem"), "-pubout", "-outform", "DER"})
                .output.right(32);
        m_public["ed25519.pem"] = "ssh-ed25519 " + (QByteArray::fromHex("0000000b") + "ssh-ed25519" +
                                                    QByteArray::fromHex("00000020") + raw)
                                                       .toBase64();
        for (const QByteArray& key : m_public)
            QVERIFY2(key.contains(" AAAA"), key.constData());
    }

    void attributesRoundTrip_data()
    {
        Columns<quint32>({"flags"});
        Row("none", quint32(0));
        Row("size", quint32(Sftp::AttrSize));
        Row("owner ids", quint32(Sftp::AttrUidGid));
        Row("times only", quint32(Sftp::AttrTimes));
        const quint32 all = Sftp::AttrSize | Sftp::AttrUidGid | Sftp::AttrPermissions | Sftp::AttrTimes;
        Row("everything", all);
        // The extended flag is never sent: there is nothing to send with it.
        Row("extended", all | Sftp::AttrExtended);
    }
    void attributesRoundTrip()
    {
        QFETCH(quint32, flags);
        const SftpAttributes written{flags, 0x123456789ull, 1000, 1001, 0100755, 1600000000, 1700000000};
        CSftpPacket packet(Sftp::Attrs, 1);
        CSftpReader reader(packet.AddAttributes(written).Finish().mid(9));
        SftpAttributes read;
        QVERIFY(SftpAttributes::Read(reader, &read));
        QVERIFY(reader.AtEnd());
        QCOMPARE(read.flags, flags & ~Sftp::AttrExtended);
        QCOMPARE(read.size, flags & Sftp::AttrSize ? written.size : 0);
        QCOMPARE(read.gid, flags & Sftp::AttrUidGid ? written.gid : 0);
        QCOMPARE(read.Kind(), flags & Sftp::AttrPermissions ? ListItem::Kind::File : ListItem::Kind::Other);
        QCOMPARE(read.Modified(),
                 flags & Sftp::AttrTimes ? QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC) : QDateTime());
    }

    void attributesSkipExtensionsAndRefuseTruncation()
    {
        // size, then two extended pairs, then a trailing byte that belongs to the caller.
        const QByteArray withExtensions = Hex("80000001"
                                              "0000000000000010"
                                              "00000002"
                                              "000000016100000000"
                                              "00000001620000000163"
                                              "ff");
        CSftpReader reader(withExtensions);
        SftpAttributes attributes;
        QVERIFY(SftpAttributes::Read(reader, &attributes));
        QCOMPARE(attributes.size, quint64(16));
        QCOMPARE(reader.Rest(), Hex("ff"));
        for (int cut = 1; cut < withExtensions.size() - 1; ++cut)
        {
            CSftpReader truncated(withExtensions.left(cut));
            QVERIFY2(!SftpAttributes::Read(truncated, &attributes), qPrintable(QString::number(cut)));
        }
        // A count of four billion pairs, or a name of four billion bytes, fails on the bytes at hand.
        CSftpReader pairs(Hex("80000000ffffffff0000000000000000"));
        CSftpReader name(Hex("8000000000000001ffffffff00"));
        QVERIFY(!SftpAttributes::Read(pairs, &attributes) && !SftpAttributes::Read(name, &attributes));
    }

    void permissionText_data()
    {
        Columns<quint32, QByteArray, ListItem::Kind>({"mode", "text", "kind"});
        Row("file", quint32(0100644), QByteArray("-rw-r--r--"), ListItem::Kind::File);
        Row("folder", quint32(040750), QByteArray("drwxr-x---"), ListItem::Kind::Folder);
        Row("link", quint32(0120777), QByteArray("lrwxrwxrwx"), ListItem::Kind::Link);
        Row("set-user-id", quint32(0104755), QByteArray("-rwsr-xr-x"), ListItem::Kind::File);
        Row("set-group-id without x", quint32(0102640), QByteArray("-rw-r-S---"), ListItem::Kind::File);
        Row("sticky folder", quint32(041777), QByteArray("drwxrwxrwt"), ListItem::Kind::Folder);
        Row("sticky without x", quint32(041776), QByteArray("drwxrwxrwT"), ListItem::Kind::Folder);
        Row("fifo", quint32(010600), QByteArray("prw-------"), ListItem::Kind::Other);
        Row("socket", quint32(0140755), QByteArray("srwxr-xr-x"), ListItem::Kind::Other);
    }
    void permissionText()
    {
        QFETCH(quint32, mode);
        SftpAttributes attributes{Sftp::AttrPermissions};
        attributes.permissions = mode;
        QTEST(attributes.PermissionText(), "text");
        QTEST(attributes.Kind(), "kind");
        attributes.flags = 0;
        QCOMPARE(attributes.PermissionText(), QByteArray());
    }

    void statusTexts()
    {
        SftpStatus status;
        CSftpReader bare(Hex("00000003")), broken(Hex("000000"));
        QVERIFY(SftpStatus::Read(bare, &status));
        QCOMPARE(status.code, quint32(Sftp::PermissionDenied));
        QCOMPARE(status.Describe("刪除"), "刪除：權限不足");
        QVERIFY(!SftpStatus::Read(broken, &status));
        CSftpReader text(Hex("00000002"
                             "0000000d4e6f2073756368206669c3a96c"
                             "00000000"));
        QVERIFY(SftpStatus::Read(text, &status));
        QCOMPARE(status.message, QByteArray("No such fi\xc3\xa9l"));
        const FtpResult result = status.ToResult("下載 \"x\" 失敗");
        QCOMPARE(result.status, FtpStatus::Refused);
        QCOMPARE(result.message, "下載 \"x\" 失敗：檔案或資料夾不存在（No such fiél）");
        QVERIFY((SftpStatus{0, "Success"}.ToResult("x").Ok()));
        QVERIFY((SftpStatus{42, {}}.Describe("x").contains("42")));
    }

    // Fields read: permissions, owner and group; none when the line is not readable.
    void longNames_data()
    {
        Columns<QByteArray, QByteArrayList>({"line", "fields"});
        Row("OpenSSH", QByteArray("-rw-r--r--    1 zentrava zentrava     1234 Dec  6 17:42 a b.txt"),
            QByteArrayList{"-rw-r--r--", "zentrava", "zentrava"});
        Row("ACL mark", QByteArray("-rw-r--r--+ 1 a b 0 Jan 1 2020 x"),
            QByteArrayList{"-rw-r--r--+", "a", "b"});
        Row("bare name (some servers)", QByteArray("file.txt"), QByteArrayList());
        Row("too few fields", QByteArray("-rw-r--r-- 1 a"), QByteArrayList());
        Row("not permissions", QByteArray("-rw-r--r-Z 1 a b 0 x"), QByteArrayList());
    }
    void longNames()
    {
        QFETCH(QByteArray, line);
        const std::optional<SftpLongName> parsed = CSftpNames::ParseLongName(line);
        const QByteArrayList read =
            parsed ? QByteArrayList{parsed->permissions, parsed->owner, parsed->group} : QByteArrayList();
        QTEST(read, "fields");
    }

    void namesAndPaths()
    {
        // A name from a listing is used as a local file name: only a plain name passes.
        for (const QByteArray& safe :
             {QByteArray("中文 檔名.txt"), QByteArray(".profile"), QByteArray("..."), QByteArray("a\\b")})
            QVERIFY2(CSftpNames::IsSafeName(safe), safe.constData());
        for (const QByteArray& unsafe : {QByteArray("../etc/passwd"), QByteArray("dir/"), QByteArray("."),
                                         QByteArray(".."), QByteArray(), QByteArray("a\0b", 3)})
            QVERIFY2(!CSftpNames::IsSafeName(unsafe), unsafe.constData());
        const QByteArrayList resolved{CSftpNames::Resolve("/home/u", "a/b"), CSftpNames::Resolve("/", "a"),
                                      CSftpNames::Resolve("/home/u", "/abs"),
                                      CSftpNames::Resolve("/home/u", ""), CSftpNames::Join("/home/u/", "x")};
        QCOMPARE(resolved, QByteArrayList({"/home/u/a/b", "/a", "/abs", "/home/u", "/home/u/x"}));
        const QByteArrayList parents{CSftpNames::Parent("/home/u"), CSftpNames::Parent("/home/u//"),
                                     CSftpNames::Parent("/home"), CSftpNames::Parent("/"),
                                     CSftpNames::Parent("relative")};
        QCOMPARE(parents, QByteArrayList({"/home", "/home", "/", "/", "."}));
    }

    void shellQuoteSurvivesTheShell_data()
    {
        Columns<QByteArray>({"text"});
        for (const char* text :
             {"/tmp/中文 檔名.txt", "it's \"quoted\"", "$(touch /tmp/pwned) `id` $HOME ${x} *",
              "a; rm -rf / && b | c > d", "line1\nline2", "-rf", "'", ""})
            QTest::newRow(text) << QByteArray(text);
    }
    void shellQuoteSurvivesTheShell()
    {
        QFETCH(QByteArray, text);
        // The remote side runs the command through the user's shell: what comes out must be the text itself.
        const QByteArray script = "printf '%s' " + CSftpNames::ShellQuote(text);
        QCOMPARE(Run("/bin/sh", {"-c", QString::fromUtf8(script)}).output, text);
    }

    void rawCommands_data()
    {
        using Kind = SftpRawCommand::Kind;
        Columns<QByteArray, SftpRawCommand>({"line", "expected"});
        const auto row = [](const char* line, const SftpRawCommand& expected)
        {
            const QByteArray tag = QByteArray(line).trimmed();
            Row(tag.isEmpty() ? "empty" : tag.constData(), QByteArray(line), expected);
        };
        row("syst\r\n", Raw(Kind::System, "SYST"));
        row("SITE HELP\r\n", Raw(Kind::SiteHelp, "SITE HELP"));
        row("site chmod 4750 /a b/c.txt\r\n", Raw(Kind::SiteChmod, "SITE CHMOD", 04750, "/a b/c.txt"));
        row("SITE CHMOD 789 x", Raw(Kind::BadArguments, "SITE CHMOD"));
        row("SITE CHMOD 644", Raw(Kind::BadArguments, "SITE CHMOD"));
        row("SITE CHMOD 10644 x", Raw(Kind::BadArguments, "SITE CHMOD"));
        row("SITE EXEC ls", Raw(Kind::Unknown, "SITE EXEC"));
        row("MDTM 20240229235958 dir/a b.txt\r\n",
            Raw(Kind::SetTime, "MDTM", 0, "dir/a b.txt",
                QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::UTC)));
        row("MDTM 20230230120000 x", Raw(Kind::BadArguments, "MDTM"));
        row("MDTM a b.txt", Raw(Kind::GetTime, "MDTM", 0, "a b.txt"));
        row("MDTM 20240101000000", Raw(Kind::GetTime, "MDTM", 0, "20240101000000"));
        row("MDTM", Raw(Kind::BadArguments, "MDTM"));
        row("NOOP\r\n", Raw(Kind::KeepAlive, "NOOP"));
        row("TYPE I", Raw(Kind::KeepAlive, "TYPE"));
        row("pwd", Raw(Kind::KeepAlive, "PWD"));
        row("RETR x", Raw(Kind::Unknown, "RETR"));
        row("\r\n", Raw(Kind::Unknown, {}));
    }
    void rawCommands()
    {
        QFETCH(QByteArray, line);
        QFETCH(SftpRawCommand, expected);
        const auto text = [](const SftpRawCommand& command)
        {
            return QStringLiteral("%1 %2 %3 %4 %5")
                .arg(int(command.kind))
                .arg(QString::fromUtf8(command.verb))
                .arg(command.mode, 0, 8)
                .arg(QString::fromUtf8(command.path), command.time.toString(Qt::ISODate));
        };
        QCOMPARE(text(SftpRawCommand::Parse(line)), text(expected));
    }

    void hostKeys()
    {
        // Fingerprints as OpenSSH prints them.
        for (const QString name : {"openssh_ed25519", "openssh_rsa", "openssh_ecdsa"})
        {
            const QByteArray line = ReadFile(Path(name + ".pub"));
            QCOMPARE(KeyOf(line).type, line.split(' ').value(0));
            const QByteArray printed =
                Run("ssh-keygen", {"-l", "-E", "sha256", "-f", Path(name + ".pub")}).output;
            QCOMPARE(KeyOf(line).Fingerprint(), printed.split(' ').value(1));
        }
        // Blobs from the network are checked: a type cut short, no key after it, a control character.
        for (const char* hostile :
             {"", "0000000b7373682d6564323535", "0000000b7373682d65643235353139", "00000003610a6200"})
            QVERIFY2(!SshHostKey::FromBlob(Hex(hostile)), hostile);
        QCOMPARE(SshHostKey::FromBlob(Hex("0000000361626300000001ff")).value_or(SshHostKey{}).type,
                 QByteArray("abc"));
    }

    // %1 = the server's key, %2 = another key of the same type, %3 = an RSA key, %4 = the server's key
    // without its type; "hashed": the names hashed by OpenSSH's own ssh-keygen -H first. A new key is then
    // added.
    void knownHosts_data()
    {
        Columns<QString, QByteArray, int, HostKeyMatch>({"line", "host", "port", "match"});
        const auto row = [](const char* tag, const char* line, const char* host, int port, HostKeyMatch match)
        { Row(tag, QString::fromUtf8(line), QByteArray(host), port, match); };
        row("nothing on record", "", "h", 22, HostKeyMatch::New);
        row("port 22 plain name", "h %1", "h", 22, HostKeyMatch::Known);
        row("name case", "H.Example %1", "h.example", 22, HostKeyMatch::Known);
        row("other port needs brackets, name case", "h %1", "H", 2222, HostKeyMatch::New);
        row("bracketed port", "[h]:2222 %1", "h", 2222, HostKeyMatch::Known);
        row("comma list", "x,[h]:2222,y %1", "h", 2222, HostKeyMatch::Known);
        row("wildcard", "*.example %1", "a.example", 22, HostKeyMatch::Known);
        row("question mark", "host? %1", "host1", 22, HostKeyMatch::Known);
        row("negated", "*.example,!bad.example %1", "bad.example", 22, HostKeyMatch::New);
        row("changed key", "h %2", "h", 22, HostKeyMatch::Changed);
        row("another type on record", "h %3", "h", 22, HostKeyMatch::Changed);
        row("known among others", "h %2\nh %1", "h", 22, HostKeyMatch::Known);
        row("other host's key", "g %1", "h", 22, HostKeyMatch::New);
        row("revoked anywhere", "h %1\n@revoked * %1", "h", 22, HostKeyMatch::Revoked);
        row("cert authority is not a host key", "@cert-authority h %1", "h", 22, HostKeyMatch::New);
        row("comments, blanks and junk", "# h %2\n\n   \njunk\nh ssh-ed25519 !!!notbase64\nh %1 comment", "h",
            22, HostKeyMatch::Known);
        row("type field must match the blob", "h ssh-rsa %4", "h", 22, HostKeyMatch::New);
        const char* hashed = "[127.0.0.1]:2200 %1\nexample.org %1\n";
        row("hashed bracketed port", hashed, "127.0.0.1", 2200, HostKeyMatch::Known);
        row("hashed name case", hashed, "EXAMPLE.org", 22, HostKeyMatch::Known);
        row("hashed, port 2200 is not 22", hashed, "example.org", 2200, HostKeyMatch::New);
    }
    void knownHosts()
    {
        QFETCH(QString, line);
        QFETCH(QByteArray, host);
        QFETCH(int, port);
        QFETCH(HostKeyMatch, match);
        // Two keys of one type and one of another.
        const QByteArray server = m_public["openssh_ed25519"], other = m_public["openssh_ed25519_enc"],
                         rsa = m_public["openssh_rsa"];
        QString content = line;
        content.replace("%1", QString::fromUtf8(server))
            .replace("%2", QString::fromUtf8(other))
            .replace("%3", QString::fromUtf8(rsa))
            .replace("%4", QString::fromUtf8(server.split(' ').value(1)));
        // Nothing on record: a file that is missing, in a folder that is missing too.
        const QString path = Path(line.isEmpty() ? "no/such/folder/known_hosts" : "known_hosts");
        QVERIFY(line.isEmpty() || WriteFile(path, content.toUtf8()));
        if (QString(QTest::currentDataTag()).startsWith("hashed"))
        {
            QCOMPARE(QProcess::execute("ssh-keygen", {"-q", "-H", "-f", path}), 0);
            QVERIFY2(ReadFile(path).startsWith("|1|") && !ReadFile(path).contains("example.org"),
                     ReadFile(path));
        }
        CKnownHosts store(path);
        QVERIFY(store.Load().Ok());
        const HostKeyCheck check = store.Check(host, quint16(port), KeyOf(server));
        QCOMPARE(check.match, match);
        if (match == HostKeyMatch::Changed)
        {
            const SshHostKey recorded = KeyOf(line.startsWith(QLatin1String("h %3")) ? rsa : other);
            QCOMPARE(check.knownType, recorded.type);
            QCOMPARE(check.knownFingerprint, recorded.Fingerprint());
        }
        if (match != HostKeyMatch::New)
            return;
        // A new key goes at the end, under its name as OpenSSH writes it; what was there stays.
        const QByteArray before = ReadFile(path);
        const FtpResult added = store.Add(host, quint16(port), KeyOf(server));
        if (line.isEmpty())
        {
            QVERIFY2(added.status == FtpStatus::Local && added.message.contains(path),
                     qPrintable(added.message));
            return;
        }
        const QByteArray name =
            port == 22 ? host.toLower() : '[' + host.toLower() + "]:" + QByteArray::number(port);
        QCOMPARE(ReadFile(path), before + (before.endsWith('\n') ? "" : "\n") + name + ' ' + server + '\n');
        QCOMPARE(QFile::permissions(path) & QFile::Permissions(0x7077), QFile::ReadOwner | QFile::WriteOwner);
        CKnownHosts reloaded(path);
        QVERIFY(reloaded.Load().Ok());
        QCOMPARE(store.Check(host, quint16(port), KeyOf(server)).match, HostKeyMatch::Known);
        QCOMPARE(reloaded.Check(host, quint16(port), KeyOf(server)).match, HostKeyMatch::Known);
    }

    // CRC-32 as known; MD5 and SHA-1 as Qt's own code computes them.
    void knownDigests_data()
    {
        Columns<QByteArray, QByteArray>({"content", "crc32"});
        // Crosses three 1 MiB block boundaries and ends in a partial block.
        QByteArray pattern(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        for (qsizetype i = 0; i < pattern.size(); ++i)
            pattern[i] = char((i * 7 + i / 1024) % 251);
        Row("empty", QByteArray(), QByteArray("00000000"));
        Row("check string", QByteArray("123456789"), QByteArray("cbf43926"));
        Row("CRC with leading zeros", QByteArray("zentrava311"), QByteArray("00867546"));
        Row("3 MiB pattern", pattern, QByteArray("0f315ff9"));
    }
    void knownDigests()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, crc32);
        const QString path = Path("known");
        QVERIFY(WriteFile(path, content));
        const std::atomic<bool> going = false;
        const std::atomic<bool> cancelled = true;
        for (const auto& [kind, expected] :
             {std::pair{ChecksumKind::Crc32, crc32},
              std::pair{ChecksumKind::Md5,
                        QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex()},
              std::pair{ChecksumKind::Sha1,
                        QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex()}})
        {
            QString error;
            QCOMPARE(LocalChecksum(path, kind, nullptr, &error), expected);
            QVERIFY(error.isEmpty());
            QCOMPARE(LocalChecksum(path, kind, &going, nullptr), expected);
            // Cancelled, a missing file or a folder: no sum, and a reason that names the file it could not
            // open.
            for (const QString& failing : {path, Path("missing.bin"), m_dir.path()})
            {
                const std::atomic<bool>* cancel = failing == path ? &cancelled : &going;
                QString reason;
                QVERIFY(LocalChecksum(failing, kind, cancel, &reason).isEmpty());
                QVERIFY2(!reason.isEmpty() && (failing == path || reason.contains(failing)),
                         qPrintable(reason));
                QVERIFY(LocalChecksum(failing, kind, cancel, nullptr).isEmpty());
            }
        }
    }

    // What servers reply, as the local sums are written; FTP replies' case, prefixes and short CRCs are in
    // the FTP parsers' test.
    void normalise_data()
    {
        Columns<QByteArray, QByteArray>({"reply", "expected"});
        Row("spaces and line end", QByteArray(" cb f4 39 26\r\n"), QByteArray("cbf43926"));
        Row("empty", QByteArray(), QByteArray());
        Row("not hex is not padded", QByteArray("xyz"), QByteArray("xyz"));
    }
    void normalise()
    {
        QFETCH(QByteArray, reply);
        QTEST(NormaliseChecksum(reply), "expected");
    }
    // Private keys over a key loaded before: a failed load keeps it, a successful one replaces it, OpenSSL
    // key and SSH key alike. Certificates, on their own or over a key: a PKCS#12 bundle's key only fills a
    // gap. key: the key whose public key there is afterwards; openSsl: a key OpenSSL can use too (TLS client
    // keys).
    void keysAndCertificates_data()
    {
        Columns<bool, QString, QByteArray, QString, QString, bool, QString>(
            {"certificate", "file", "passphrase", "keyFirst", "key", "openSsl", "error"});
        const char* rsa = "rsa_pkcs1.pem";
        const auto loads = [&](const char* file, const QByteArray& passphrase, const char* key, bool openSsl)
        { Row(file, false, QString(file), passphrase, QString(rsa), QString(key), openSsl, QString()); };
        const auto fails = [&](const char* tag, const char* file, const QByteArray& passphrase,
                               const char* error) {
            Row(tag, false, QString(file), passphrase, QString(rsa), QString(rsa), true,
                QString::fromUtf8(error));
        };
        const auto certificate = [](const char* tag, const char* file, const QByteArray& password,
                                    const char* keyFirst, const char* key, const char* error)
        {
            Row(tag, true, QString(file), password, QString(keyFirst), QString(key),
                QString(key) == "leaf.key", QString::fromUtf8(error));
        };
        const QByteArray wrong = "wrong";
        loads("rsa_pkcs1.pem", {}, rsa, true);
        loads("rsa_pkcs8.pem", wrong, rsa, true); // a pass phrase that is not needed
        loads("rsa_pkcs8_enc.pem", kSecret, rsa, true);
        fails("encrypted PKCS#8, wrong pass phrase", "rsa_pkcs8_enc.pem", wrong, "密碼錯誤");
        fails("encrypted PKCS#8, no pass phrase", "rsa_pkcs8_enc.pem", {}, "請提供密碼");
        loads("rsa_pkcs1_enc.pem", kSecret, rsa, true);
        fails("encrypted PKCS#1, wrong pass phrase", "rsa_pkcs1_enc.pem", wrong, "密碼錯誤");
        loads("rsa.der", {}, rsa, true);
        loads("rsa_enc.der", kSecret, rsa, true);
        fails("encrypted DER, wrong pass phrase", "rsa_enc.der", wrong, "密碼錯誤");
        fails("encrypted DER, no pass phrase", "rsa_enc.der", {}, "請提供密碼");
        loads("ec_sec1.pem", {}, "ec_sec1.pem", true);
        loads("ed25519.pem", {}, "ed25519.pem", true);
        loads("openssh_ed25519", {}, "openssh_ed25519", false);
        loads("openssh_rsa", {}, "openssh_rsa", false);
        loads("openssh_ed25519_enc", kSecret, "openssh_ed25519_enc", false);
        fails("OpenSSH encrypted, wrong pass phrase", "openssh_ed25519_enc", wrong, "密碼錯誤");
        fails("OpenSSH encrypted, no pass phrase", "openssh_ed25519_enc", {}, "請提供密碼");
        fails("public key only", "rsa_public.pem", {}, "不是可辨識的私密金鑰");
        fails("a certificate", "leaf.pem", {}, "不是可辨識的私密金鑰");
        fails("garbage", "garbage", {}, "不是可辨識的私密金鑰");
        fails("missing file", "missing.key", {}, "missing.key");
        certificate("certificate PEM", "leaf.pem", {}, "", "", "");
        certificate("certificate DER", "leaf.der", {}, "", "", "");
        certificate("PKCS#12", "leaf.p12", kSecret, "", "leaf.key", "");
        certificate("PKCS#12 over a key", "leaf.p12", kSecret, "openssh_ed25519", "openssh_ed25519", "");
        certificate("PKCS#12, wrong password", "leaf.p12", "wrong", "", "", "密碼錯誤");
        certificate("PKCS#12, no password", "leaf.p12", {}, "", "", "請提供密碼");
        certificate("a DER key", "rsa.der", {}, "", "", "不是可辨識的憑證");
        certificate("a PEM key", "rsa_pkcs8.pem", {}, "", "", "不是可辨識的憑證");
        certificate("missing certificate", "missing.pem", {}, "", "", "missing.pem");
    }
    void keysAndCertificates()
    {
        QFETCH(bool, certificate);
        QFETCH(QString, file);
        QFETCH(QByteArray, passphrase);
        QFETCH(QString, keyFirst);
        QFETCH(QString, key);
        QFETCH(bool, openSsl);
        QFETCH(QString, error);
        CKeyCertificate loaded;
        QVERIFY(keyFirst.isEmpty() || loaded.LoadPrivateKey(Path(keyFirst)).Ok());
        const FtpResult result = certificate ? loaded.LoadCertificate(Path(file), passphrase)
                                             : loaded.LoadPrivateKey(Path(file), passphrase);
        QCOMPARE(result.Ok(), error.isEmpty());
        QVERIFY2(result.message.contains(error) && (result.Ok() || result.message.contains(Path(file))),
                 qPrintable(result.message));
        QCOMPARE(loaded.HasCertificate(), certificate && error.isEmpty());
        QCOMPARE(loaded.Text(), loaded.HasCertificate() ? ReadFile(Path("leaf.pem")) : QByteArray());
        QCOMPARE(loaded.HasPrivateKey() && loaded.SshKey(), !key.isEmpty());
        QCOMPARE(loaded.PrivateKey() != nullptr, openSsl);
        QCOMPARE(loaded.PublicKeyText(), m_public.value(key));
        QCOMPARE(loaded.KeyType(), m_public.value(key).split(' ').value(0));
    }

    // A certificate read from the text the trusted list keeps (with CR LF line ends), or made and signed here
    // (where a common name that is the certificate's name is left out: the name stands in for it), as openssl
    // x509 shows it with the same name options: each field, the dates and the whole dump.
    void certificateText_data()
    {
        Columns<QString, QString, QString>({"algorithm", "subject", "issuer"});
        const QString self = "C = TW, ST = 臺灣, L = 臺北, O = 測試公司, OU = 開發部, CN = 使用者, "
                             "emailAddress = user@example.com";
        Row("leaf", QString(), kLeafSubject,
            QString("C = US, O = Example CA Org, OU = Roots, CN = Example Root CA"));
        Row("self-signed RSA", QString("RSA"), self, self);
        Row("self-signed DSA, named", QString("DSA"), QString("O = Org, CN = 新憑證"),
            QString("O = Org, CN = 新憑證"));
    }
    void certificateText()
    {
        QFETCH(QString, algorithm);
        QFETCH(QString, subject);
        QFETCH(QString, issuer);
        CKeyCertificate certificate;
        QString file = Path("leaf.pem");
        CertificateRequest request{"新憑證", Fields(subject),
                                   QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC),
                                   QDateTime(QDate(2031, 8, 9), QTime(12, 0), Qt::UTC)};
        if (algorithm.isEmpty())
        {
            CKeyCertificate der;
            QVERIFY(der.LoadCertificate(Path("leaf.der")).Ok());
            QVERIFY(certificate.LoadCertificateText(QByteArray(der.Text()).replace("\n", "\r\n")).Ok());
            QCOMPARE(certificate.Text(), ReadFile(file));
            const FtpResult refused = certificate.LoadCertificateText(
                "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
            QVERIFY2(!refused.Ok() && refused.message.contains("憑證"), qPrintable(refused.message));
            QCOMPARE(certificate.Text(), der.Text());
            QCOMPARE(certificate.NotBefore().daysTo(certificate.NotAfter()), 30);
        }
        else
        {
            if (request.subject.value(CertificateField::CommonName) == request.name)
                request.subject.remove(CertificateField::CommonName);
            QVERIFY(certificate.GenerateKey(algorithm == "RSA" ? KeyAlgorithm::Rsa : KeyAlgorithm::Dsa, 2048)
                        .Ok() &&
                    certificate.CreateSelfSigned(request).Ok());
            file = Path("self.crt");
            QVERIFY(certificate.WriteCertificate(file).Ok());
            QCOMPARE(ReadFile(file), certificate.Text());
            // As written: a new DSA key's dump also shows the seed it was made from.
            QVERIFY(certificate.LoadCertificate(file).Ok());
            QCOMPARE(certificate.NotBefore(), request.notBefore);
            QCOMPARE(certificate.NotAfter(), request.notAfter);
        }
        for (int field = 0; field <= int(CertificateField::Email); ++field)
            QCOMPARE(certificate.SubjectField(CertificateField(field)) + '|' +
                         certificate.IssuerField(CertificateField(field)),
                     Fields(subject).value(CertificateField(field)) + '|' +
                         Fields(issuer).value(CertificateField(field)));
        QCOMPARE(certificate.SubjectText() + '|' + certificate.IssuerText(), subject + '|' + issuer);
        // With the name options Dump() uses.
        const QByteArray text =
            Run("openssl", {"x509", "-in", file, "-noout", "-text", "-nameopt", "oneline,-esc_msb"}).output;
        QCOMPARE(certificate.Dump(), QString::fromUtf8(text));
        for (const auto& [start, date] : {std::pair{"Not Before:", certificate.NotBefore()},
                                          std::pair{"Not After :", certificate.NotAfter()}})
            QCOMPARE(QString::fromLatin1(Line(text, start).simplified()),
                     start + QLocale::c().toString(date.toUTC(), " MMM d HH:mm:ss yyyy 'GMT'"));
        QVERIFY2(certificate.ExpiryText().contains(
                     QString::number(certificate.NotAfter().toLocalTime().date().year() % 100)),
                 qPrintable(certificate.ExpiryText()));
        if (algorithm.isEmpty())
            return;
        // Version 3, signed by the generated key with SHA-256: OpenSSL verifies it against itself.
        QCOMPARE(Line(text, "Version:"), QByteArray("Version: 3 (0x2)"));
        QCOMPARE(Line(text, "Signature Algorithm:"),
                 "Signature Algorithm: " +
                     QByteArray(algorithm == "RSA" ? "sha256WithRSAEncryption" : "dsa_with_SHA256"));
        const ToolRun verified = Run("openssl", {"verify", "-x509_strict", "-attime",
                                                 QString::number(request.notBefore.toSecsSinceEpoch() + 60),
                                                 "-CAfile", file, file});
        QVERIFY2(verified.exitCode == 0, verified.output.constData());
    }

    // Generated keys, written over a file everyone could read, with a pass phrase or without; why: empty when
    // the size is taken, else what the refusal says besides naming the request ("1000 位元的 DSA").
    void generatedKeys_data()
    {
        Columns<KeyAlgorithm, int, QByteArray, QString>({"algorithm", "bits", "passphrase", "why"});
        Row("RSA 512, below what ssh-keygen takes", KeyAlgorithm::Rsa, 512, QByteArray(), QString());
        Row("RSA 2048, pass phrase", KeyAlgorithm::Rsa, 2048, kSecret, QString());
        Row("DSA 1024, non-ASCII pass phrase", KeyAlgorithm::Dsa, 1024, QStringLiteral("密碼 ünï").toUtf8(),
            QString());
        Row("DSA 2048", KeyAlgorithm::Dsa, 2048, QByteArray(), QString());
        Row("DSA 512", KeyAlgorithm::Dsa, 512, QByteArray(), QString("OpenSSL 不接受"));
        Row("RSA 256", KeyAlgorithm::Rsa, 256, QByteArray(), QString("OpenSSL 不接受"));
        // OpenSSL would round this up to 1024 bits.
        Row("DSA 1000", KeyAlgorithm::Dsa, 1000, QByteArray(), QString("只能產生 1024 位元"));
        Row("zero", KeyAlgorithm::Rsa, 0, QByteArray(), QString("位元數"));
        Row("huge", KeyAlgorithm::Rsa, 1 << 20, QByteArray(), QString("位元數"));
    }
    void generatedKeys()
    {
        QFETCH(KeyAlgorithm, algorithm);
        QFETCH(int, bits);
        QFETCH(QByteArray, passphrase);
        QFETCH(QString, why);
        CKeyCertificate key;
        QVERIFY(key.LoadPrivateKey(Path("rsa_pkcs8.pem")).Ok() && key.LoadCertificate(Path("leaf.pem")).Ok());
        const FtpResult made = key.GenerateKey(algorithm, bits);
        if (!why.isEmpty())
        {
            const QString names =
                QStringLiteral("%1 位元的 %2").arg(bits).arg(algorithm == KeyAlgorithm::Rsa ? "RSA" : "DSA");
            QVERIFY2(!made.Ok() && made.message.contains(names) && made.message.contains(why),
                     qPrintable(made.message));
            QCOMPARE(key.PublicKeyText(), m_public.value("rsa_pkcs1.pem"));
            QVERIFY(key.HasCertificate());
            return;
        }
        // A generated key replaces the certificate, which belonged to the key before.
        QVERIFY2(made.Ok() && !key.HasCertificate(), qPrintable(made.message));
        QCOMPARE(EVP_PKEY_get_bits(key.PrivateKey()), bits);
        const QByteArray publicKey = key.PublicKeyText();
        const QByteArray type = algorithm == KeyAlgorithm::Rsa ? "ssh-rsa" : "ssh-dss";
        QVERIFY2(publicKey.startsWith(type + " AAAA") && !publicKey.contains('\n'), publicKey.constData());
        // Our own encoding, used where libssh gives none, agrees with libssh's.
        QCOMPARE(CKeyGenerator::OpenSshPublicKey(key.PrivateKey()), publicKey);

        // An existing file readable by everyone is replaced by one only its owner reads.
        const QString file = Path(QStringLiteral("generated-%1.key").arg(QTest::currentDataTag()));
        QVERIFY(WriteFile(file, "old"));
        QFile::setPermissions(file,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        QVERIFY(key.WritePrivateKey(file, passphrase).Ok());
        QCOMPARE(QFileInfo(file).permissions(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QCOMPARE(Run("openssl",
                     {"pkey", "-in", file, "-noout", "-passin", "pass:" + QString::fromUtf8(passphrase)})
                     .exitCode,
                 0);
        QCOMPARE(Run("openssl", {"asn1parse", "-in", file}).output.contains("aes-256-cbc"),
                 !passphrase.isEmpty());
        // OpenSSH derives the same public key from the private key file (it refuses RSA under 1024 bits).
        if (bits >= 1024)
            QCOMPARE(
                Run("ssh-keygen", {"-y", "-P", QString::fromUtf8(passphrase), "-f", file}).output.trimmed(),
                publicKey);
        // Nothing to write without an OpenSSL key, and a folder that is missing is a failure, not a crash.
        QVERIFY(!CKeyCertificate().WritePrivateKey(Path("none.key")).Ok());
        const FtpResult missing = key.WritePrivateKey(Path("no/such/folder.key"), passphrase);
        QVERIFY2(!missing.Ok() && missing.message.contains("folder.key"), qPrintable(missing.message));
    }

    // Nothing loaded: no fields, nothing to write. A request refused (the last one for want of a key) keeps
    // the certificate before.
    void refusedCertificates()
    {
        CKeyCertificate empty;
        QCOMPARE(empty.SubjectField(CertificateField::CommonName) + empty.Dump() + empty.IssuerText() +
                     empty.ExpiryText(),
                 QString());
        QVERIFY(!empty.NotAfter().isValid() && !empty.WriteCertificate(Path("none.crt")).Ok());
        const QList<std::tuple<CertificateField, QString, int, QString>> refused{
            {CertificateField::Country, "TWN", 365, "國家「TWN」"},
            {CertificateField::Email, "使用者@example.com", 365, "電子郵件「使用者@example.com」"},
            {CertificateField::Unit, "Unit", 0, "有效期限"},
            {CertificateField::Unit, "Unit", 365, "沒有私密金鑰"}};
        for (const auto& [field, value, days, error] : refused)
        {
            CKeyCertificate key;
            QVERIFY(error == "沒有私密金鑰" || key.GenerateKey(KeyAlgorithm::Rsa, 1024).Ok());
            QVERIFY(key.LoadCertificate(Path("leaf.pem")).Ok());
            CertificateRequest request;
            request.subject.insert(field, value);
            request.notBefore = QDateTime::currentDateTimeUtc();
            request.notAfter = request.notBefore.addDays(days);
            const FtpResult made = key.CreateSelfSigned(request);
            QVERIFY2(!made.Ok() && made.message.contains(error), qPrintable(made.message));
            QCOMPARE(key.SubjectText(), kLeafSubject);
        }
    }
};

QTEST_GUILESS_MAIN(TestSftpParsers)
#include "tst_SftpParsers.moc"
