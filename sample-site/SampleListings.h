#pragma once

#include <string>
#include <vector>

// One resale offer of the sample site; texts are UTF-8.
struct TSampleListing {
    std::string Id;
    std::string Train;
    std::string From;
    std::string To;
    std::string Carriage;
    std::string Depart;
    std::string Updated;
    std::string Title;
};

// The sample site's offers (bundled with the program) and the pages it builds from them.
class TSampleListings {
public:
    // Loads the bundled data set.
    TSampleListings();

    const std::vector<TSampleListing>& All() const { return FAll; }

    // Offers whose train number contains the query (letter case aside) or whose
    // departure or arrival station contains it; an empty query matches all.
    std::vector<TSampleListing> Matching(const std::string& queryUtf8) const;
    const TSampleListing* Find(const std::string& id) const;

    // Pages; siteRoot is "http://host:port/" as the client reached the site.
    static std::string ListingUrl(const std::string& siteRoot, const TSampleListing& listing);
    static std::string SearchPage(const std::string& siteRoot, const std::string& queryUtf8,
                                  const std::vector<TSampleListing>& listings, bool withUpdateTime = true);
    static std::string ListingPage(const TSampleListing& listing);
    static std::string HomePage();
    static std::string NewsPage();

private:
    std::vector<TSampleListing> FAll;
};
