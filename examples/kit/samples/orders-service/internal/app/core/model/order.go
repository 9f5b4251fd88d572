package model

import "time"

// Order is persisted in the orders collection and returned by the API.
type Order struct {
	ID         string    `json:"id" bson:"_id"`
	CustomerID string    `json:"customer_id" bson:"customerId" binding:"required"`
	Total      int64     `json:"total" bson:"total" validate:"gte=0"`
	CreatedAt  time.Time `json:"createdAt" bson:"CreatedAt"`
}
