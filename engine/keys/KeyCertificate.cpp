#include "engine/keys/KeyCertificate.h"

#include "engine/keys/KeyGenerator.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QtEndian>
#include <cstring>
#include <libssh/libssh.h>
#include <memory>
#include <openssl/bio.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace
{
constexpr qint64 kMaxFileSize = 1024 * 1024;
// One line per name, UTF-8 kept as it is rather than escaped.
constexpr unsigned long kNameFlags = XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB;
const QByteArray kOpenSshBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
const QByteArray kOpenSshEnd = "-----END OPENSSH PRIVATE KEY-----";

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

QString OpenSslError()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return QCoreApplication::translate("KeyCertificate", "格式無法辨識");
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromUtf8(text);
}

FtpResult Failure(const QString& what, const QString& why)
{
    return FtpResult::Failure(FtpStatus::Local,
                              what + QCoreApplication::translate("KeyCertificate", "：") + why);
}

FtpValue<QByteArray> ReadFile(const QString& path, const QString& what)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {Failure(what, file.errorString()), {}};
    if (file.size() > kMaxFileSize)
        return {Failure(what, QCoreApplication::translate("KeyCertificate", "檔案過大")), {}};
    return {FtpResult::Success(), file.readAll()};
}

// Through a temporary file, so a failed write never leaves half a key; a secret is the owner's only.
FtpResult WriteFile(const QString& path, const QByteArray& content, bool secret, const QString& what)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failure(what, file.errorString());
    if (secret && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return Failure(what, file.errorString());
    if (file.write(content) != content.size() || !file.commit())
        return Failure(what, file.errorString());
    return FtpResult::Success();
}

QByteArray MemoryText(BIO* bio)
{
    char* text = nullptr;
    const long size = BIO_get_mem_data(bio, &text);
    return QByteArray(text, qsizetype(size));
}

QString NameText(const X509_NAME* name)
{
    Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!name || !bio || X509_NAME_print_ex(bio.get(), name, 0, kNameFlags) < 0)
        return {};
    return QString::fromUtf8(MemoryText(bio.get()));
}

// Never lets OpenSSL ask on the terminal for a pass phrase that was not given.
int NoPassphrase(char*, int, int, void*)
{
    return 0;
}

int RefusePassphrase(char*, size_t, size_t*, const OSSL_PARAM*, void*)
{
    return 0;
}

// The cipher name in an "openssh-key-v1" container; "none" for keys without a pass phrase.
QByteArray OpenSshCipher(const QByteArray& content)
{
    const qsizetype begin = content.indexOf(kOpenSshBegin) + kOpenSshBegin.size();
    const qsizetype end = content.indexOf(kOpenSshEnd);
    const QByteArray blob =
        QByteArray::fromBase64(content.mid(begin, end - begin).simplified().replace(' ', ""));
    static const QByteArray kMagic("openssh-key-v1\0", 15);
    if (!blob.startsWith(kMagic) || blob.size() < kMagic.size() + 4)
        return {};
    const auto* size = reinterpret_cast<const uchar*>(blob.constData() + kMagic.size());
    const qsizetype length = qsizetype(size[0]) << 24 | size[1] << 16 | size[2] << 8 | size[3];
    return blob.mid(kMagic.size() + 4, length);
}

bool IsEncrypted(const QByteArray& content)
{
    if (content.contains("-----BEGIN"))
        return content.contains("ENCRYPTED");
    const auto* data = reinterpret_cast<const unsigned char*>(content.constData());
    X509_SIG* encrypted = d2i_X509_SIG(nullptr, &data, long(content.size()));
    X509_SIG_free(encrypted);
    return encrypted != nullptr;
}

ssh_key ImportText(const char* text)
{
    ssh_key imported = nullptr;
    return ssh_pki_import_privkey_base64(text, nullptr, nullptr, nullptr, &imported) == SSH_OK ? imported
                                                                                               : nullptr;
}

void AddString(QByteArray& bytes, const QByteArray& value)
{
    char size[4];
    qToBigEndian(quint32(value.size()), size);
    bytes.append(size, 4).append(value);
}

// libssh 0.10 takes Ed25519 keys from PEM but cannot sign with them, so they go over in OpenSSH's own
// unencrypted container (PROTOCOL.key in OpenSSH's sources), built in memory and wiped afterwards.
ssh_key Ed25519From(EVP_PKEY* key)
{
    unsigned char seed[32], pub[32];
    size_t seedSize = sizeof seed, pubSize = sizeof pub;
    if (EVP_PKEY_get_raw_private_key(key, seed, &seedSize) != 1 ||
        EVP_PKEY_get_raw_public_key(key, pub, &pubSize) != 1 || seedSize != 32 || pubSize != 32)
        return nullptr;
    const QByteArray publicKey(reinterpret_cast<const char*>(pub), 32);
    QByteArray blob;
    AddString(blob, "ssh-ed25519");
    AddString(blob, publicKey);
    QByteArray secret = QByteArray::fromHex("0badc0de0badc0de"); // the two check numbers
    AddString(secret, "ssh-ed25519");
    AddString(secret, publicKey);
    AddString(secret, QByteArray(reinterpret_cast<const char*>(seed), 32) + publicKey);
    AddString(secret, {});
    for (char pad = 1; secret.size() % 8 != 0; ++pad)
        secret.append(pad);
    QByteArray container("openssh-key-v1\0", 15);
    AddString(container, "none");
    AddString(container, "none");
    AddString(container, {});
    container.append(QByteArray::fromHex("00000001"));
    AddString(container, blob);
    AddString(container, secret);
    QByteArray text = kOpenSshBegin + '\n' + container.toBase64() + '\n' + kOpenSshEnd + '\n';
    const ssh_key imported = ImportText(text.constData());
    OPENSSL_cleanse(seed, sizeof seed);
    OPENSSL_cleanse(secret.data(), size_t(secret.size()));
    OPENSSL_cleanse(container.data(), size_t(container.size()));
    OPENSSL_cleanse(text.data(), size_t(text.size()));
    return imported;
}

// libssh takes keys as text: the key goes over as unencrypted PKCS#8 PEM in memory, wiped afterwards.
ssh_key SshKeyFrom(EVP_PKEY* key)
{
    if (EVP_PKEY_get_id(key) == EVP_PKEY_ED25519)
        return Ed25519From(key);
    Bio bio(BIO_new(BIO_s_secmem()), &BIO_free);
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        BIO_write(bio.get(), "", 1) != 1)
        return nullptr;
    char* pem = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &pem);
    const ssh_key imported = ImportText(pem);
    OPENSSL_cleanse(pem, size_t(size));
    return imported;
}

int FieldNid(CertificateField field)
{
    switch (field)
    {
    case CertificateField::Country:
        return NID_countryName;
    case CertificateField::State:
        return NID_stateOrProvinceName;
    case CertificateField::City:
        return NID_localityName;
    case CertificateField::Organisation:
        return NID_organizationName;
    case CertificateField::Unit:
        return NID_organizationalUnitName;
    case CertificateField::CommonName:
        return NID_commonName;
    case CertificateField::Email:
        return NID_pkcs9_emailAddress;
    }
    return NID_undef;
}

QString NameField(const X509_NAME* name, CertificateField field)
{
    const int index = name ? X509_NAME_get_index_by_NID(name, FieldNid(field), -1) : -1;
    if (index < 0)
        return {};
    unsigned char* text = nullptr;
    const int size = ASN1_STRING_to_UTF8(&text, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
    if (size < 0)
        return {};
    const QString value = QString::fromUtf8(reinterpret_cast<const char*>(text), size);
    OPENSSL_free(text);
    return value;
}

QDateTime TimeOf(const ASN1_TIME* time)
{
    tm parts{};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1)
        return {};
    return QDateTime(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                     QTime(parts.tm_hour, parts.tm_min, parts.tm_sec), Qt::UTC);
}
} // namespace

CKeyCertificate::CKeyCertificate() = default;

CKeyCertificate::~CKeyCertificate()
{
    TakeKey(nullptr);
    TakeCertificate(nullptr);
}

void CKeyCertificate::TakeKey(evp_pkey_st* key)
{
    EVP_PKEY_free(m_key);
    ssh_key_free(m_sshKey);
    m_key = key;
    m_sshKey = key ? SshKeyFrom(key) : nullptr;
}

void CKeyCertificate::TakeCertificate(x509_st* certificate)
{
    X509_free(m_certificate);
    m_certificate = certificate;
}

FtpResult CKeyCertificate::LoadPrivateKey(const QString& path, const QByteArray& passphrase)
{
    const QString what = QCoreApplication::translate("KeyCertificate", "無法載入私密金鑰 \"%1\"").arg(path);
    const FtpValue<QByteArray> content = ReadFile(path, what);
    if (!content.result.Ok())
        return content.result;
    if (content.value.contains(kOpenSshBegin))
        return LoadOpenSshKey(content.value, passphrase, what);
    return LoadOpenSslKey(content.value, passphrase, what);
}

FtpResult CKeyCertificate::LoadOpenSshKey(const QByteArray& content, const QByteArray& passphrase,
                                          const QString& what)
{
    const QByteArray cipher = OpenSshCipher(content);
    if (cipher.isEmpty())
        return Failure(what, QCoreApplication::translate("KeyCertificate", "OpenSSH 私密金鑰的格式無法辨識"));
    const bool encrypted = cipher != "none";
    if (encrypted && passphrase.isEmpty())
        return Failure(what, QCoreApplication::translate("KeyCertificate", "私密金鑰受密碼保護，請提供密碼"));
    ssh_key key = nullptr;
    const QByteArray text = content + '\0';
    if (ssh_pki_import_privkey_base64(text.constData(), encrypted ? passphrase.constData() : nullptr, nullptr,
                                      nullptr, &key) != SSH_OK)
        return Failure(what, encrypted ? QCoreApplication::translate("KeyCertificate", "私密金鑰的密碼錯誤")
                                       : QCoreApplication::translate("KeyCertificate",
                                                                     "OpenSSH 私密金鑰的格式無法辨識"));
    TakeKey(nullptr);
    m_sshKey = key;
    return FtpResult::Success();
}

FtpResult CKeyCertificate::LoadOpenSslKey(const QByteArray& content, const QByteArray& passphrase,
                                          const QString& what)
{
    const bool encrypted = IsEncrypted(content);
    if (encrypted && passphrase.isEmpty())
        return Failure(what, QCoreApplication::translate("KeyCertificate", "私密金鑰受密碼保護，請提供密碼"));
    EVP_PKEY* key = nullptr;
    std::unique_ptr<OSSL_DECODER_CTX, decltype(&OSSL_DECODER_CTX_free)> decoder(
        OSSL_DECODER_CTX_new_for_pkey(&key, nullptr, nullptr, nullptr, EVP_PKEY_KEYPAIR, nullptr, nullptr),
        &OSSL_DECODER_CTX_free);
    if (!decoder)
        return Failure(what, OpenSslError());
    if (passphrase.isEmpty())
        OSSL_DECODER_CTX_set_passphrase_cb(decoder.get(), &RefusePassphrase, nullptr);
    else
        OSSL_DECODER_CTX_set_passphrase(decoder.get(),
                                        reinterpret_cast<const unsigned char*>(passphrase.constData()),
                                        size_t(passphrase.size()));
    ERR_clear_error();
    const auto* data = reinterpret_cast<const unsigned char*>(content.constData());
    size_t size = size_t(content.size());
    if (OSSL_DECODER_from_data(decoder.get(), &data, &size) != 1 || !key)
    {
        const QString why = OpenSslError();
        return Failure(
            what,
            encrypted
                ? QCoreApplication::translate("KeyCertificate", "私密金鑰的密碼錯誤")
                : QCoreApplication::translate("KeyCertificate", "檔案不是可辨識的私密金鑰（%1）").arg(why));
    }
    TakeKey(key);
    return FtpResult::Success();
}

FtpResult CKeyCertificate::LoadCertificate(const QString& path, const QByteArray& password)
{
    const QString what = QCoreApplication::translate("KeyCertificate", "無法載入憑證 \"%1\"").arg(path);
    const FtpValue<QByteArray> content = ReadFile(path, what);
    if (!content.result.Ok())
        return content.result;
    if (content.value.contains("-----BEGIN"))
    {
        const FtpResult loaded = LoadCertificateText(content.value);
        return loaded.Ok() ? loaded : Failure(what, loaded.message);
    }
    const auto* data = reinterpret_cast<const unsigned char*>(content.value.constData());
    X509* certificate = d2i_X509(nullptr, &data, long(content.value.size()));
    if (!certificate)
        return LoadPkcs12(content.value, password, what);
    TakeCertificate(certificate);
    return FtpResult::Success();
}

FtpResult CKeyCertificate::LoadCertificateText(const QByteArray& text)
{
    Bio bio(BIO_new_mem_buf(text.constData(), int(text.size())), &BIO_free);
    ERR_clear_error();
    X509* certificate = bio ? PEM_read_bio_X509(bio.get(), nullptr, &NoPassphrase, nullptr) : nullptr;
    if (!certificate)
        return FtpResult::Failure(
            FtpStatus::Local,
            QCoreApplication::translate("KeyCertificate", "文字不是可辨識的憑證（%1）").arg(OpenSslError()));
    TakeCertificate(certificate);
    return FtpResult::Success();
}

FtpResult CKeyCertificate::LoadPkcs12(const QByteArray& content, const QByteArray& password,
                                      const QString& what)
{
    const auto* data = reinterpret_cast<const unsigned char*>(content.constData());
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> bundle(d2i_PKCS12(nullptr, &data, long(content.size())),
                                                           &PKCS12_free);
    if (!bundle)
    {
        ERR_clear_error();
        return Failure(what, QCoreApplication::translate("KeyCertificate", "檔案不是可辨識的憑證"));
    }
    if (PKCS12_verify_mac(bundle.get(), password.constData(), int(password.size())) != 1)
    {
        ERR_clear_error();
        const QString why =
            password.isEmpty()
                ? QCoreApplication::translate("KeyCertificate", "憑證檔案受密碼保護，請提供密碼")
                : QCoreApplication::translate("KeyCertificate", "憑證檔案的密碼錯誤");
        return FtpResult::Failure(FtpStatus::LogInRefused,
                                  what + QCoreApplication::translate("KeyCertificate", "：") + why);
    }
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    if (PKCS12_parse(bundle.get(), password.constData(), &key, &certificate, nullptr) != 1 || !certificate)
    {
        EVP_PKEY_free(key);
        return Failure(what, OpenSslError());
    }
    TakeCertificate(certificate);
    if (key && !HasPrivateKey())
        TakeKey(key);
    else
        EVP_PKEY_free(key);
    return FtpResult::Success();
}

QByteArray CKeyCertificate::KeyType() const
{
    if (!m_sshKey)
        return {};
    const enum ssh_keytypes_e type = ssh_key_type(m_sshKey);
    if (type == SSH_KEYTYPE_ECDSA_P256 || type == SSH_KEYTYPE_ECDSA_P384 || type == SSH_KEYTYPE_ECDSA_P521)
        return ssh_pki_key_ecdsa_name(m_sshKey);
    return ssh_key_type_to_char(type);
}

QByteArray CKeyCertificate::PublicKeyText() const
{
    if (!m_sshKey)
        return CKeyGenerator::OpenSshPublicKey(m_key);
    char* base64 = nullptr;
    if (ssh_pki_export_pubkey_base64(m_sshKey, &base64) != SSH_OK)
        return {};
    const QByteArray text = KeyType() + ' ' + base64;
    ssh_string_free_char(base64);
    return text;
}

QByteArray CKeyCertificate::Text() const
{
    Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!m_certificate || !bio || PEM_write_bio_X509(bio.get(), m_certificate) != 1)
        return {};
    return MemoryText(bio.get());
}

QString CKeyCertificate::SubjectField(CertificateField field) const
{
    return m_certificate ? NameField(X509_get_subject_name(m_certificate), field) : QString();
}

QString CKeyCertificate::IssuerField(CertificateField field) const
{
    return m_certificate ? NameField(X509_get_issuer_name(m_certificate), field) : QString();
}

QDateTime CKeyCertificate::NotBefore() const
{
    return m_certificate ? TimeOf(X509_get0_notBefore(m_certificate)) : QDateTime();
}

QDateTime CKeyCertificate::NotAfter() const
{
    return m_certificate ? TimeOf(X509_get0_notAfter(m_certificate)) : QDateTime();
}

QString CKeyCertificate::IssuerText() const
{
    return m_certificate ? NameText(X509_get_issuer_name(m_certificate)) : QString();
}

QString CKeyCertificate::SubjectText() const
{
    return m_certificate ? NameText(X509_get_subject_name(m_certificate)) : QString();
}

QString CKeyCertificate::ExpiryText() const
{
    return m_certificate ? QLocale::system().toString(NotAfter().toLocalTime(), QLocale::ShortFormat)
                         : QString();
}

QString CKeyCertificate::Dump() const
{
    Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!m_certificate || !bio || X509_print_ex(bio.get(), m_certificate, kNameFlags, X509_FLAG_COMPAT) != 1)
        return {};
    return QString::fromUtf8(MemoryText(bio.get()));
}

FtpResult CKeyCertificate::GenerateKey(KeyAlgorithm algorithm, int bits)
{
    if (algorithm == KeyAlgorithm::Ed25519)
    {
        ssh_key key = nullptr;
        if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK)
            return Failure(QCoreApplication::translate("KeyCertificate", "無法產生金鑰"),
                           QStringLiteral("Ed25519"));
        TakeKey(nullptr);
        TakeCertificate(nullptr);
        m_sshKey = key;
        return FtpResult::Success();
    }
    const FtpValue<EVP_PKEY*> made = CKeyGenerator::Generate(algorithm, bits);
    if (!made.result.Ok())
        return made.result;
    TakeKey(made.value);
    TakeCertificate(nullptr);
    return FtpResult::Success();
}

FtpResult CKeyCertificate::WritePrivateKey(const QString& path, const QByteArray& passphrase) const
{
    const QString what = QCoreApplication::translate("KeyCertificate", "無法寫入私密金鑰 \"%1\"").arg(path);
    if (!m_key && m_sshKey)
        return WriteOpenSshKey(path, passphrase, what);
    if (!m_key)
        return Failure(what, QCoreApplication::translate("KeyCertificate", "沒有可寫出的私密金鑰"));
    Bio bio(BIO_new(BIO_s_secmem()), &BIO_free);
    const bool encrypt = !passphrase.isEmpty();
    ERR_clear_error();
    if (!bio || PEM_write_bio_PKCS8PrivateKey(bio.get(), m_key, encrypt ? EVP_aes_256_cbc() : nullptr,
                                              encrypt ? passphrase.constData() : nullptr,
                                              int(passphrase.size()), nullptr, nullptr) != 1)
        return Failure(what, OpenSslError());
    QByteArray pem = MemoryText(bio.get());
    const FtpResult written = WriteFile(path, pem, true, what);
    OPENSSL_cleanse(pem.data(), size_t(pem.size()));
    return written;
}

// OpenSSH's own format, which ssh-keygen and OpenSSH read; a pass phrase protects it with bcrypt and AES.
FtpResult CKeyCertificate::WriteOpenSshKey(const QString& path, const QByteArray& passphrase,
                                           const QString& what) const
{
    char* text = nullptr;
    if (ssh_pki_export_privkey_base64(m_sshKey, passphrase.isEmpty() ? nullptr : passphrase.constData(),
                                      nullptr, nullptr, &text) != SSH_OK)
        return Failure(what, QCoreApplication::translate("KeyCertificate", "libssh 無法寫出此金鑰"));
    QByteArray content(text);
    OPENSSL_cleanse(text, strlen(text));
    ssh_string_free_char(text);
    if (!content.endsWith('\n'))
        content += '\n';
    const FtpResult written = WriteFile(path, content, true, what);
    OPENSSL_cleanse(content.data(), size_t(content.size()));
    return written;
}

FtpResult CKeyCertificate::CreateSelfSigned(const CertificateRequest& request)
{
    const FtpValue<X509*> made = CKeyGenerator::SelfSigned(m_key, request);
    if (!made.result.Ok())
        return made.result;
    TakeCertificate(made.value);
    return FtpResult::Success();
}

FtpResult CKeyCertificate::WriteCertificate(const QString& path) const
{
    const QString what = QCoreApplication::translate("KeyCertificate", "無法寫入憑證 \"%1\"").arg(path);
    if (!m_certificate)
        return Failure(what, QCoreApplication::translate("KeyCertificate", "沒有憑證"));
    return WriteFile(path, Text(), false, what);
}
