#include "services/oauth1.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

using namespace selvane;

namespace {

// The parameters of a header value, in their order, values decoded.
QList<QPair<QString, QString>> header_params(const QString& header)
{
    QList<QPair<QString, QString>> out;
    EXPECT_TRUE(header.startsWith(QStringLiteral("OAuth ")));
    static const QRegularExpression param(QStringLiteral("^([a-z_]+)=\"([^\"]*)\"$"));
    for (const QString& part : header.mid(6).split(QStringLiteral(", "))) {
        const auto m = param.match(part);
        EXPECT_TRUE(m.hasMatch()) << part.toStdString();
        out.append({m.captured(1), QUrl::fromPercentEncoding(m.captured(2).toLatin1())});
    }
    return out;
}

} // namespace

TEST(OAuth1, SignaturesOfTheRfcExamples)
{
    // RFC 5849, section 1.2: the temporary-credential request and the final
    // resource request of the printing-service example.
    const OAuthParams initiate{{"oauth_consumer_key", "dpf43f3p2l4k3l03"},
                               {"oauth_signature_method", "HMAC-SHA1"},
                               {"oauth_timestamp", "137131200"},
                               {"oauth_nonce", "wIjqoS"},
                               {"oauth_callback", "http://printer.example.com/ready"}};
    EXPECT_EQ(oauth1_signature(oauth1_base_string("POST", "https://photos.example.net/initiate", initiate),
                               oauth1_signing_key("kd94hf93k423kf44", "")),
              QStringLiteral("74KNZJeDHnMBp0EMJ9ZHt/XKycU="));

    const OAuthParams photos{{"file", "vacation.jpg"},
                             {"size", "original"},
                             {"oauth_consumer_key", "dpf43f3p2l4k3l03"},
                             {"oauth_token", "nnch734d00sl2jdk"},
                             {"oauth_signature_method", "HMAC-SHA1"},
                             {"oauth_timestamp", "137131202"},
                             {"oauth_nonce", "chapoH"}};
    const QByteArray base = oauth1_base_string("get", "http://photos.example.net/photos", photos);
    EXPECT_EQ(base,
              "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3Ddpf43f3p2l4k3"
              "l03%26oauth_nonce%3DchapoH%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131202%26"
              "oauth_token%3Dnnch734d00sl2jdk%26size%3Doriginal");
    EXPECT_EQ(oauth1_signature(base, oauth1_signing_key("kd94hf93k423kf44", "pfkkdhi9sl3r4s00")),
              QStringLiteral("MdpQcU8iPSUjWoN/UDMsK2sui9I="));
}

TEST(OAuth1, HeadersMatchVectorsOfAnIndependentImplementation)
{
    const QJsonObject file =
        QJsonDocument::fromJson(test::read_file(QStringLiteral(SELVANE_TEST_DATA_DIR "/oauth1_vectors.json"))).object();
    const QJsonArray vectors = file.value("vectors").toArray();
    ASSERT_EQ(vectors.size(), 4);
    for (const QJsonValue& value : vectors) {
        const QJsonObject v = value.toObject();
        SCOPED_TRACE(v.value("name").toString().toStdString());
        OAuthParams extra;
        const QJsonObject params = v.value("params").toObject();
        for (auto it = params.begin(); it != params.end(); ++it)
            extra.insert(it.key(), it.value().toString());
        const OAuthCredentials credentials{v.value("consumer_key").toString(), v.value("consumer_secret").toString(),
                                           v.value("token").toString(), v.value("token_secret").toString()};
        const QString header = oauth1_header(v.value("method").toString(), v.value("url").toString(), credentials,
                                             extra, v.value("nonce").toString(), v.value("timestamp").toString());
        const auto got = header_params(header);

        // Every parameter is in the header, sorted by name, the signature included.
        OAuthParams expected = extra;
        expected.insert("oauth_consumer_key", credentials.consumer_key);
        expected.insert("oauth_nonce", v.value("nonce").toString());
        expected.insert("oauth_signature", v.value("signature").toString());
        expected.insert("oauth_signature_method", "HMAC-SHA1");
        expected.insert("oauth_timestamp", v.value("timestamp").toString());
        expected.insert("oauth_version", "1.0");
        if (!credentials.token.isEmpty())
            expected.insert("oauth_token", credentials.token);
        QList<QPair<QString, QString>> expected_list;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            expected_list.append({it.key(), it.value()});
        EXPECT_EQ(got, expected_list);

        // The base string, checked through the pieces the header is built from.
        OAuthParams signed_params = expected;
        signed_params.remove("oauth_signature");
        EXPECT_EQ(QString::fromUtf8(
                      oauth1_base_string(v.value("method").toString(), v.value("url").toString(), signed_params)),
                  v.value("base_string").toString());
    }
}

TEST(OAuth1, EncodingInTheHeaderAndTheSigningKey)
{
    const OAuthCredentials credentials{"ck", "c s&", "tok", ""};
    const QString header =
        oauth1_header("GET", "https://api.example/database/search", credentials,
                      {{"q", QStringLiteral("a b&c=d~é")}, {"type", "release"}, {"per_page", "5"}}, "n", "1");
    EXPECT_TRUE(header.contains(QStringLiteral("q=\"a%20b%26c%3Dd~%C3%A9\""))) << header.toStdString();
    // The order of a search header.
    QStringList names;
    for (const auto& p : header_params(header))
        names << p.first;
    EXPECT_EQ(names, QStringList({"oauth_consumer_key", "oauth_nonce", "oauth_signature", "oauth_signature_method",
                                  "oauth_timestamp", "oauth_token", "oauth_version", "per_page", "q", "type"}));
    EXPECT_EQ(oauth1_signing_key("c s&", ""), "c%20s%26&");
    EXPECT_EQ(oauth1_signing_key("abc", "x~y"), "abc&x~y");
}

TEST(OAuth1, NoncesAreFreshLowerCaseHex)
{
    const QRegularExpression hex32(QStringLiteral("^[0-9a-f]{32}$"));
    const QString a = oauth1_nonce();
    const QString b = oauth1_nonce();
    EXPECT_TRUE(hex32.match(a).hasMatch()) << a.toStdString();
    EXPECT_TRUE(hex32.match(b).hasMatch()) << b.toStdString();
    EXPECT_NE(a, b);
}
