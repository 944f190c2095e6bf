// The pages a page links to: how a link is resolved, which elements and
// attributes hold links, and which of them are read after the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/PageLinks.h"

namespace tesmora {
namespace {

using Links = std::vector<std::string>;

TEST(PageLinksTest, LinksResolveAsABrowserResolvesThem) {
    const char* base = "http://Example.COM:80/a/b/c.htm?x=1#top";
    struct Case {
        const char* link;
        const char* want;
    };
    const Case cases[] = {
        {"d.htm", "http://example.com/a/b/d.htm"},
        {"./d.htm", "http://example.com/a/b/d.htm"},
        {"../d.htm", "http://example.com/a/d.htm"},
        {"../../../../d.htm", "http://example.com/d.htm"},
        {"/d.htm", "http://example.com/d.htm"},
        {"d/../e/./f.htm", "http://example.com/a/b/e/f.htm"},
        {"..", "http://example.com/a/"},
        {"?y=2", "http://example.com/a/b/c.htm?y=2"},
        {"#part", "http://example.com/a/b/c.htm?x=1"},
        {"", "http://example.com/a/b/c.htm?x=1"},
        {"d.htm#part", "http://example.com/a/b/d.htm"},
        {"//other.org/p", "http://other.org/p"},
        {"//other.org", "http://other.org/"},
        {"HTTPS://Other.org:443/p?q#f", "https://other.org/p?q"},
        {"https://other.org:8443", "https://other.org:8443/"},
        {"http://other.org:080/", "http://other.org/"},
        {"http:d.htm", "http://example.com/a/b/d.htm"},
        {"  d.htm\n", "http://example.com/a/b/d.htm"},
        {"d\t.h\ntm", "http://example.com/a/b/d.htm"},
        {"..\\d.htm", "http://example.com/a/d.htm"},
        {"第1集.htm", "http://example.com/a/b/%E7%AC%AC1%E9%9B%86.htm"},
        {"d e.htm", "http://example.com/a/b/d%20e.htm"},
        {"d%20e.htm", "http://example.com/a/b/d%20e.htm"},
        {"javascript:void(0)", ""},
        {"mailto:a@example.com", ""},
        {"ftp://example.com/f", ""},
        {"qvod://123|ABC|a.rmvb|", ""},
        {"http://", ""},
        {"http://host:port/", ""},
        {"http://a b/", ""},
        {"http://中文.com/", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveWebLink(base, c.link), c.want) << c.link;
    // A base that is no web address resolves nothing.
    EXPECT_EQ(ResolveWebLink("file:///c:/a.htm", "b.htm"), "");
    EXPECT_EQ(ResolveWebLink("https://h/dir/", "x"), "https://h/dir/x");
}

TEST(PageLinksTest, HostAndPortDecideTheSameHost) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"http://a.com/x", "http://A.com:80/y", true},
        {"http://a.com/x", "http://a.com:8080/x", false},
        {"http://a.com/x", "https://a.com/x", false},
        {"https://a.com/x", "https://a.com:443/y", true},
        {"http://a.com/x", "http://www.a.com/x", false},
        {"http://u@a.com/x", "http://a.com/y", true},
        {"http://[::1]:81/", "http://[::1]:81/x", true},
        {"http://[::1]/", "http://[::1]:81/x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SameHostAndPort(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(PageLinksTest, LinksComeFromTheHrefAndSrcOfLinkElementsOnly) {
    const char* page =
        "<html><head><title><a href=t.htm></title>"
        "<link href=style.css rel=stylesheet><script src=s.js>var a='<a href=\"js.htm\">';"
        "</SCRIPT><style>a{background:url(<a href=css.htm>)}</style></head>"
        "<body><!-- <a href=comment.htm> -->"
        "<a href=1.htm>1</a> <A HREF='2.htm'>2</A> <a\nhref\n=\n\"3.htm\"\n>"
        "<img src=pic.jpg><area shape=rect href=4.htm><frame src=5.htm>"
        "<iframe src=\"6.htm\" width=1></iframe><a name=x>no link</a>"
        "<form action=form.htm><a href=7.htm href=ignored.htm src=8.htm>"
        "<ab href=ab.htm><a data-href=data.htm href=9.htm><a href=10.htm/>"
        "<a title='x > y' href=11.htm>";
    const Links want = {"http://h/d/1.htm",   "http://h/d/2.htm", "http://h/d/3.htm",
                        "http://h/d/4.htm",   "http://h/d/5.htm", "http://h/d/6.htm",
                        "http://h/d/7.htm",   "http://h/d/8.htm", "http://h/d/9.htm",
                        "http://h/d/10.htm/", "http://h/d/11.htm"};
    EXPECT_EQ(FindPageLinks(page, "http://h/d/list.htm"), want);
}

TEST(PageLinksTest, EntitiesInAddressesAreDecoded) {
    struct Case {
        const char* href;
        const char* want;
    };
    const Case cases[] = {
        {"p.php?a=1&amp;b=2", "http://h/p.php?a=1&b=2"},
        {"p.php?a=1&b=2", "http://h/p.php?a=1&b=2"},
        {"&#112;.htm", "http://h/p.htm"},
        {"&#x70;&#X71.htm", "http://h/pq.htm"},
        {"&#31532;1.htm", "http://h/%E7%AC%AC1.htm"},
        {"a&nbsp;b", "http://h/a%C2%A0b"},
        {"a&unknown;b", "http://h/a&unknown;b"},
        // No digits: no reference, and the "#" begins a fragment.
        {"a&#;b", "http://h/a&"},
        {"&#0;", "http://h/%EF%BF%BD"},
        {"http&#58;//other.org/", "http://other.org/"},
        {"&quot;q&quot;", "http://h/%22q%22"},
    };
    for (const Case& c : cases) {
        const std::string page = std::string("<a href=\"") + c.href + "\">";
        EXPECT_EQ(FindPageLinks(page, "http://h/"), Links{c.want}) << c.href;
    }
}

TEST(PageLinksTest, TheFirstBaseHrefResolvesEveryLink) {
    struct Case {
        const char* page;
        Links want;
    };
    const Case cases[] = {
        {"<a href=a.htm><base href=\"http://cdn.org/x/\"><base href=http://no/><a href=b.htm>",
         {"http://cdn.org/x/a.htm", "http://cdn.org/x/b.htm"}},
        // A relative base is resolved against the page.
        {"<base href=/y/><a href=a.htm>", {"http://h/y/a.htm"}},
        // One without an href, or one that is no web address, changes nothing.
        {"<base target=_top><a href=a.htm>", {"http://h/d/a.htm"}},
        {"<base href=javascript:x><a href=a.htm>", {"http://h/d/a.htm"}},
        // The page itself is left out by its own address, not by the base.
        {"<base href=http://h/other/><a href=../d/p.htm><a href=p.htm>", {"http://h/other/p.htm"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindPageLinks(c.page, "http://h/d/p.htm"), c.want) << c.page;
}

TEST(PageLinksTest, EachPageOnceInTheOrderOfItsFirstLinkWithoutThePageItself) {
    const char* page =
        "<a href=b.htm#1><a href=a.htm><a href=b.htm#2><a href=http://H/d/a.htm>"
        "<a href=list.htm#top><a href=list.htm><a href=''><a href=#><a href=c.htm>"
        "<a href=javascript:go()><a href=mailto:x@h><a href=b.htm>";
    const Links want = {"http://h/d/b.htm", "http://h/d/a.htm", "http://h/d/c.htm"};
    EXPECT_EQ(FindPageLinks(page, "http://h/d/list.htm#top"), want);
}

TEST(PageLinksTest, WithoutAChoiceTheSameHostAndPortWithOneTheChoice) {
    const char* page =
        "<a href=1.htm><a href=http://h:81/2.htm><a href=https://h/3.htm>"
        "<a href=http://other.org/4.htm><a href=HTTP://H:80/5.htm><a href=//other.org/6.htm>";
    const LinkedPages same = ChooseLinkedPages(page, "http://h/list.htm", nullptr);
    EXPECT_EQ(same.addresses, (Links{"http://h/1.htm", "http://h/5.htm"}));
    EXPECT_EQ(same.left, 0u);
    const LinkedPages other = ChooseLinkedPages(page, "http://h/list.htm", [](std::string_view a) {
        return a.find("other.org") != std::string_view::npos;
    });
    EXPECT_EQ(other.addresses, (Links{"http://other.org/4.htm", "http://other.org/6.htm"}));
}

TEST(PageLinksTest, AtMostTheLimitAndTheRestCounted) {
    std::string page;
    for (int i = 0; i < 250; ++i) page += "<a href=" + std::to_string(i) + ".htm>";
    page += "<a href=http://other.org/x.htm>";
    const LinkedPages chosen = ChooseLinkedPages(page, "http://h/", nullptr);
    ASSERT_EQ(chosen.addresses.size(), kMaxLinkedPages);
    EXPECT_EQ(chosen.addresses.front(), "http://h/0.htm");
    EXPECT_EQ(chosen.addresses.back(), "http://h/199.htm");
    EXPECT_EQ(chosen.left, 50u);
    const LinkedPages few = ChooseLinkedPages(page, "http://h/", nullptr, 3);
    EXPECT_EQ(few.addresses, (Links{"http://h/0.htm", "http://h/1.htm", "http://h/2.htm"}));
    EXPECT_EQ(few.left, 247u);
}

TEST(PageLinksTest, BrokenMarkupEndsWithoutReadingPastThePage) {
    const char* pages[] = {
        "<a href=\"1.htm", "<a href=",          "<a",        "<",  "<!--", "<script>",
        "<a href='x'",     "<title><a href=x>", "<!doctype", "</a"};
    for (const char* page : pages) {
        const Links links = FindPageLinks(page, "http://h/");
        EXPECT_LE(links.size(), 1u) << page;
    }
    EXPECT_EQ(FindPageLinks("<a href=\"1.htm", "http://h/"), Links{"http://h/1.htm"});
    EXPECT_TRUE(FindPageLinks("<title><a href=x>", "http://h/").empty());
}

TEST(PageLinksTest, TheHeadingNamesTheAddress) {
    EXPECT_EQ(LinkedPageHeading("http://h/1.htm"), "<!-- 网页：http://h/1.htm -->");
}

}  // namespace
}  // namespace tesmora
