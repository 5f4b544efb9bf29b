#pragma once

#include <QDateTime>
#include <mutex>
#include <optional>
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

// The sample site's offers (bundled with the program) and the pages it builds
// from them. Offers can be added and taken away while the site serves, so
// every read hands out a copy.
class TSampleListings {
public:
    // Loads the bundled data set.
    TSampleListings();

    std::vector<TSampleListing> All() const;

    // Offers whose train number contains the query (letter case aside) or whose
    // departure or arrival station contains it; an empty query matches all.
    // The newest added come first.
    std::vector<TSampleListing> Matching(const std::string& queryUtf8) const;
    std::optional<TSampleListing> Find(const std::string& id) const;

    // Puts an offer in front of all others, as a site lists its newest first.
    void Add(const TSampleListing& listing);
    // Takes the offer with this id away; false when there is none.
    bool Remove(const std::string& id);
    // The serial-th offer a watched site might list next, updated at `updated`:
    // trains and stations of the usual queries (T25, 潍坊, ...) in turn, with
    // an id no bundled offer has.
    static TSampleListing NewListing(int serial, const QDateTime& updated);
    // A title as the site's offers have them: date, train, route, carriage,
    // the berth (may be empty) and the number of tickets.
    static std::string TitleOf(const TSampleListing& listing, const std::string& berth,
                               int tickets);

    // Pages; siteRoot is "http://host:port/" as the client reached the site.
    static std::string ListingUrl(const std::string& siteRoot, const TSampleListing& listing);
    static std::string SearchPage(const std::string& siteRoot, const std::string& queryUtf8,
                                  const std::vector<TSampleListing>& listings,
                                  bool withUpdateTime = true);
    static std::string ListingPage(const TSampleListing& listing);
    static std::string HomePage();
    static std::string NewsPage();

private:
    mutable std::mutex FMutex;
    std::vector<TSampleListing> FAll;
};
