#include <gtest/gtest.h>

#include "engine/net/Http.h"

using namespace engine::net;

struct UrlCase {
    const char* in;
    const char* out;
};

class EncodeUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(EncodeUrlTest, EncodesOnlyWhatAUriCannotCarry) {
    EXPECT_EQ(EncodeUrl(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeUrlTest,
    ::testing::Values(
        // UTF-8 bytes of a Chinese title, upper-case hex
        UrlCase{"http://h:80/music/12小星星.mp3", "http://h:80/music/12%E5%B0%8F%E6%98%9F%E6%98%9F.mp3"},
        // already encoded: untouched, mixed with raw text
        UrlCase{"http://h/music/%E5%B0%8F星.mp3", "http://h/music/%E5%B0%8F%E6%98%9F.mp3"},
        // reserved characters of path, query and fragment stay
        UrlCase{"https://h/a;b=c/d@e:f?x=1&y=a+b,c/d?e#frag/x?y", "https://h/a;b=c/d@e:f?x=1&y=a+b,c/d?e#frag/x?y"},
        // space and characters a URI may not contain
        UrlCase{"http://h/a b\"<>\\^`{|}", "http://h/a%20b%22%3C%3E%5C%5E%60%7B%7C%7D"},
        // a lone percent sign is escaped, a complete escape is not
        UrlCase{"http://h/100%/x%4", "http://h/100%25/x%254"},
        UrlCase{"http://h/%7e%2F", "http://h/%7e%2F"},
        // a second "#" inside the fragment is escaped
        UrlCase{"http://h/p#a#b", "http://h/p#a%23b"},
        // authority is left alone, query of a bare host is encoded
        UrlCase{"http://user@h:8080?q=歌", "http://user@h:8080?q=%E6%AD%8C"},
        UrlCase{"http://h", "http://h"},
        // "://" inside the path or query is data, not a scheme
        UrlCase{"/go?to=http://x/歌", "/go?to=http://x/%E6%AD%8C"},
        UrlCase{"/a b/c://d", "/a%20b/c://d"}));

TEST(FormEncode, EncodesLikeAnHtmlForm) {
    EXPECT_EQ(FormEncode("abcXYZ019*-._"), "abcXYZ019*-._");
    EXPECT_EQ(FormEncode("a b&c=d+e%~/"), "a+b%26c%3Dd%2Be%25%7E%2F");
    EXPECT_EQ(FormEncode("你"), "%E4%BD%A0");
    EXPECT_EQ(FormEncode(""), "");
}

TEST(RequestBody, FormKeepsInsertionOrderAndRepeats) {
    Request r = Request::Post("http://h/x");
    r.AddField("z", "1").AddField("a", "two words").AddField("z", "3");
    EXPECT_EQ(r.BodyBytes(), "z=1&a=two+words&z=3");
    EXPECT_EQ(r.BodyContentType(), "application/x-www-form-urlencoded");
    r.SetBody("{\"a\":1}", "application/json; charset=UTF-8");
    EXPECT_TRUE(r.form.empty());
    EXPECT_EQ(r.BodyBytes(), "{\"a\":1}");
    EXPECT_EQ(r.BodyContentType(), "application/json; charset=UTF-8");
}

TEST(ResponseHeaders, LookupIsCaseInsensitiveAndKeepsRepeats) {
    Response r;
    r.headers = {{"Set-Cookie", "a=1; Path=/"}, {"Content-Type", "text/plain"}, {"set-cookie", "b=2"}};
    EXPECT_EQ(r.SetCookies(), (std::vector<std::string>{"a=1; Path=/", "b=2"}));
    EXPECT_EQ(r.FirstHeader("content-type"), "text/plain");
    EXPECT_FALSE(r.FirstHeader("location").has_value());
}
