# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2014 The bxdec authors
# The release date is written once, in CMakeLists.txt, as the Info window shows it ("26 March
# 2014"). The installed files want it in other forms: AppStream in ISO 8601, the Debian changelog in
# RFC 5322 with its weekday, scdoc as SOURCE_DATE_EPOCH (so that a rebuild gives the same man pages).
#
# brx1_release_date_forms(DATE) sets, in the caller's scope:
#   BRX1_RELEASE_DATE_ISO      2014-03-26
#   BRX1_RELEASE_DATE_RFC5322  Wed, 26 Mar 2014 12:00:00 +0000
#   BRX1_RELEASE_EPOCH         seconds from 1970-01-01 to midnight UTC of that day
function(brx1_release_date_forms date)
  set(month_names January February March April May June July August September October November
      December)
  set(weekday_names Thu Fri Sat Sun Mon Tue Wed)  # counted from 1970-01-01, a Thursday
  if(NOT date MATCHES "^([0-9]+) ([A-Za-z]+) ([0-9]+)$")
    message(FATAL_ERROR "release date '${date}' is not written like '26 March 2014'")
  endif()
  math(EXPR day "${CMAKE_MATCH_1}")
  set(year ${CMAKE_MATCH_3})
  list(FIND month_names ${CMAKE_MATCH_2} month_index)
  if(month_index LESS 0)
    message(FATAL_ERROR "release date '${date}': unknown month '${CMAKE_MATCH_2}'")
  endif()
  math(EXPR month "${month_index} + 1")

  # Days since 1970-01-01: the year is counted from March, so that a leap day comes last, and in
  # eras of 400 years, after which the Gregorian calendar repeats.
  math(EXPR march_year "${year} - (14 - ${month}) / 12")
  math(EXPR era "${march_year} / 400")
  math(EXPR year_of_era "${march_year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ((${month} + 9) % 12) + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR epoch_day "${era} * 146097 + ${day_of_era} - 719468")

  math(EXPR weekday "${epoch_day} % 7")
  list(GET weekday_names ${weekday} weekday_name)
  string(SUBSTRING ${CMAKE_MATCH_2} 0 3 month_abbreviation)
  foreach(part month day)
    if(${part} LESS 10)
      set(${part} 0${${part}})
    endif()
  endforeach()
  set(BRX1_RELEASE_DATE_ISO "${year}-${month}-${day}" PARENT_SCOPE)
  set(BRX1_RELEASE_DATE_RFC5322
      "${weekday_name}, ${day} ${month_abbreviation} ${year} 12:00:00 +0000" PARENT_SCOPE)
  math(EXPR epoch "${epoch_day} * 86400")
  set(BRX1_RELEASE_EPOCH ${epoch} PARENT_SCOPE)
endfunction()
